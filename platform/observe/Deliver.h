#pragma once
// Whether a new subscriber to a value-holding observable first gets the value it holds now.

namespace platform::observe {

enum class Deliver { currentValueFirst, changesOnly };

}  // namespace platform::observe
