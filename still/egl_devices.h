// The GPUs (and software renderers) that EGL's device platform offers, for
// choosing where to draw: by index, or by the DRM render node a device names.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace hollow {

struct EglDevice {
  int index = 0;
  void* handle = nullptr;  // the EGLDeviceEXT
  std::string extensions;  // the device's own, space-separated
  std::string renderNode;  // "/dev/dri/renderD128", or empty where it names none
  int cudaDevice = -1;     // the CUDA device it is (EGL_NV_device_cuda), or -1 where it says none
};

// Whether the client offers the device platform: devices to enumerate and
// displays made from them.
bool devicePlatformOffered();

// The devices in the order EGL gives them; none where the platform is not offered.
std::vector<EglDevice> eglDevices();

// The device `asked` names: its index ("0") or its render node's path
// ("/dev/dri/renderD128"); nullptr where none matches.
const EglDevice* findDevice(const std::vector<EglDevice>& devices, const std::string& asked);

// A device to try for the GPU a batch system gave this process, and why it
// is tried ("CUDA device 0").
struct AssignedCandidate {
  const EglDevice* device;
  std::string why;
};

// The devices in the order to try them for the GPU a batch system gave this
// process, each once: the one that is CUDA device 0 (CUDA numbers from 0 the
// GPUs CUDA_VISIBLE_DEVICES names, which the batch system sets to the task's
// own, so this holds with device cgroups or without), then those whose
// render node `mayOpen` (device cgroups leave a task only its own GPUs'
// nodes), then every device in EGL's order. Never empty where there are devices.
std::vector<AssignedCandidate> assignedOrder(const std::vector<EglDevice>& devices,
                                             const std::function<bool(const std::string& renderNode)>& mayOpen);

// Whether this process may open the render node for drawing.
bool mayOpenRenderNode(const std::string& renderNode);

}  // namespace hollow
