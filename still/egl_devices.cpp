#include "egl_devices.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <sstream>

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

}  // namespace hollow
