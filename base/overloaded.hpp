#pragma once

// One visitor made of several lambdas, for std::visit over a variant.

namespace wemb_base {

template <class... F> struct Overloaded : F... { using F::operator()...; };
template <class... F> Overloaded(F...) -> Overloaded<F...>;

} // namespace wemb_base
