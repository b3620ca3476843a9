#include "transfer/update_controller.h"

namespace tessavo {

UpdateController::UpdateController(DevicePort& device, WindowPort& window) : m_device(device), m_window(window) {}

}  // namespace tessavo
