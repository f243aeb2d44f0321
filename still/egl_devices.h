// The GPUs (and software renderers) that EGL's device platform offers, for
// choosing where to draw: by index, or by the DRM render node a device names.
#pragma once

#include <string>
#include <vector>

namespace hollow {

struct EglDevice {
  int index = 0;
  void* handle = nullptr;  // the EGLDeviceEXT
  std::string extensions;  // the device's own, space-separated
  std::string renderNode;  // "/dev/dri/renderD128", or empty where it names none
};

// Whether the client offers the device platform: devices to enumerate and
// displays made from them.
bool devicePlatformOffered();

// The devices in the order EGL gives them; none where the platform is not offered.
std::vector<EglDevice> eglDevices();

// The device `asked` names: its index ("0") or its render node's path
// ("/dev/dri/renderD128"); nullptr where none matches.
const EglDevice* findDevice(const std::vector<EglDevice>& devices, const std::string& asked);

}  // namespace hollow
