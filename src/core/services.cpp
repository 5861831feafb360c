/*
 * Holds one shared Services record, built on the first call.
 */
#include "core/services.hpp"

namespace hf {

Services& services() {
  static Services s;
  return s;
}

}  // namespace hf
