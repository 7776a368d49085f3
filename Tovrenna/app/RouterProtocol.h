#pragma once
// Router protocols: how one router hosts several flows on one path.
//
// A flow's protocol is RouterProtocol<Destination>: "this router accepts that flow's
// destinations". A protocol that refines others is ComposedRouterProtocol<Protocols...>; it makes
// every refined navigate() overload callable on it, so a call picks its overload by the
// destination's type and is never ambiguous. Router (the path) is a virtual base of all of them,
// so a router adopting many protocols still has exactly one path.
//
//   class WellBeingNextExerciseRouterProtocol
//       : public ComposedRouterProtocol<MindfulBreathingRouterProtocol, DepressionTestRouterProtocol, ...> {};
//
//   class RecordRouter final : public RecordRouterProtocol {
//   public:
//       using RecordRouterProtocol::navigate;           // keep every inherited overload visible
//       void navigate(const AnxietyDestination& d) override { log(d); RecordRouterProtocol::navigate(d); }
//       static std::shared_ptr<RecordRouter> create();
//   };
//
// A concrete router that overrides one navigate() must bring the others back with a
// using-declaration, as above; otherwise its own overload hides them.
//
// The default navigate() appends the destination to the path. A destination type D only needs
// to be declared where a protocol names it; it must be complete where a router is made.

#include "Tovrenna/app/Router.h"

namespace tovrenna {

template <class Destination>
class RouterProtocol : public virtual Router {
public:
    using DestinationType = Destination;

    virtual void navigate(const Destination& destination) { append(destination); }

protected:
    RouterProtocol() = default;
};

template <class... Protocols>
class ComposedRouterProtocol : public virtual Protocols... {
public:
    using Protocols::navigate...;

protected:
    ComposedRouterProtocol() = default;
};

}  // namespace tovrenna
