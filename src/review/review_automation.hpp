#pragma once
// Script support for the review deck: `days N`, N days passing on the
// device's calendar.
namespace hf::engine {
class Automation;
}

namespace hf::review {

void RegisterAutomation(engine::Automation& automation);

}  // namespace hf::review
