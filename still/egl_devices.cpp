#include "egl_devices.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#ifndef EGL_CUDA_DEVICE_NV
#define EGL_CUDA_DEVICE_NV 0x323A
#endif

namespace hollow {

namespace {

bool hasExtension(const char* list, const std::string& name) {
  if (!list) return false;
  std::istringstream words(list);
  std::string word;
  while (words >> word)
    if (word == name) return true;
  return false;
}

template <typename Function>
Function eglFunction(const char* name) {
  return reinterpret_cast<Function>(eglGetProcAddress(name));
}

}  // namespace

bool devicePlatformOffered() {
  const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  return hasExtension(client, "EGL_EXT_device_enumeration") && hasExtension(client, "EGL_EXT_platform_device") &&
         eglFunction<PFNEGLQUERYDEVICESEXTPROC>("eglQueryDevicesEXT");
}

std::vector<EglDevice> eglDevices() {
  std::vector<EglDevice> devices;
  if (!devicePlatformOffered()) return devices;
  auto queryDevices = eglFunction<PFNEGLQUERYDEVICESEXTPROC>("eglQueryDevicesEXT");
  auto queryString = eglFunction<PFNEGLQUERYDEVICESTRINGEXTPROC>("eglQueryDeviceStringEXT");
  auto queryAttribute = eglFunction<PFNEGLQUERYDEVICEATTRIBEXTPROC>("eglQueryDeviceAttribEXT");
  EGLint count = 0;
  if (!queryDevices(0, nullptr, &count) || count <= 0) return devices;
  std::vector<EGLDeviceEXT> handles(count);
  if (!queryDevices(count, handles.data(), &count)) return devices;
  for (EGLint i = 0; i < count; ++i) {
    EglDevice device;
    device.index = i;
    device.handle = handles[i];
    const char* extensions = queryString ? queryString(handles[i], EGL_EXTENSIONS) : nullptr;
    if (extensions) device.extensions = extensions;
    if (hasExtension(extensions, "EGL_EXT_device_drm_render_node")) {
      const char* node = queryString(handles[i], EGL_DRM_RENDER_NODE_FILE_EXT);
      if (node) device.renderNode = node;
    }
    EGLAttrib cuda = -1;
    if (hasExtension(extensions, "EGL_NV_device_cuda") && queryAttribute &&
        queryAttribute(handles[i], EGL_CUDA_DEVICE_NV, &cuda) && cuda >= 0)
      device.cudaDevice = static_cast<int>(cuda);
    devices.push_back(device);
  }
  return devices;
}

const EglDevice* findDevice(const std::vector<EglDevice>& devices, const std::string& asked) {
  for (const EglDevice& device : devices)
    if (asked == std::to_string(device.index) || (!device.renderNode.empty() && asked == device.renderNode))
      return &device;
  return nullptr;
}

std::vector<AssignedCandidate> assignedOrder(const std::vector<EglDevice>& devices,
                                             const std::function<bool(const std::string& renderNode)>& mayOpen) {
  std::vector<AssignedCandidate> order;
  auto add = [&](const EglDevice& device, const std::string& why) {
    auto same = [&](const AssignedCandidate& c) { return c.device == &device; };
    if (std::find_if(order.begin(), order.end(), same) == order.end()) order.push_back({&device, why});
  };
  for (const EglDevice& device : devices)
    if (device.cudaDevice == 0) add(device, "CUDA device 0, the first GPU given to this process");
  for (const EglDevice& device : devices)
    if (!device.renderNode.empty() && mayOpen(device.renderNode))
      add(device, "its render node " + device.renderNode + " is one this process may open");
  for (const EglDevice& device : devices) add(device, "the first that starts: none is CUDA device 0 or names a render node this process may open");
  return order;
}

bool mayOpenRenderNode(const std::string& renderNode) {
  const int fd = open(renderNode.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  close(fd);
  return true;
}

}  // namespace hollow
