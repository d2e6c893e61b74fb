// A visitor made of lambdas, one for each alternative of a variant, for an
// exhaustive std::visit: an alternative none of them takes does not compile.
#pragma once

namespace sim {

template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace sim
