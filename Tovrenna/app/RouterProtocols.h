#pragma once
// The router protocols shared between flows, and their lattice:
//
//   six flow protocols (mindful breathing, depression test, anxiety test, thought distortion,
//   alternative thoughts, ways to relax)
//     <- WellBeingNextExerciseRouterProtocol (all six; what exercise and test screens find in the
//        environment as `wellBeingTestRouter`)
//       <- EntryDetailsRouter (+ entry-details destinations)
//         <- RecordRouterProtocol (+ recording destinations)
//
// So a recording goes on into an entry's details, a self-test or an exercise without leaving the
// recording's stack.
//
// The destination types belong to their flows and are only named here. Each is a struct (its
// cases as a std::variant member, or a struct deriving from std::variant), hashable by ==, with
// `encodeDestination` beside it (see DestinationCoding.h), defined under exactly this name in
// namespace tovrenna by the flow that owns it. Flows that are added later adopt these protocols
// or define their own RouterProtocol<D> without changing this file.

#include "Tovrenna/app/RouterProtocol.h"

namespace tovrenna {

struct MindfulBreathingDestination;
struct DepressionTest;
struct AnxietyDestination;
struct ThoughtDistortionDestination;
struct AlternativeThoughtsDestination;
struct WayOfRelaxDestination;
struct EntryDetailDestination;
struct RecordDestination;

using MindfulBreathingRouterProtocol = RouterProtocol<MindfulBreathingDestination>;
using DepressionTestRouterProtocol = RouterProtocol<DepressionTest>;
using AnxietyTestRouterProtocol = RouterProtocol<AnxietyDestination>;
using ThoughtDistortionRouterProtocol = RouterProtocol<ThoughtDistortionDestination>;
using AlternativeThoughtsRouterProtocol = RouterProtocol<AlternativeThoughtsDestination>;
using WayOfRelaxRouterProtocol = RouterProtocol<WayOfRelaxDestination>;

class WellBeingNextExerciseRouterProtocol
    : public ComposedRouterProtocol<MindfulBreathingRouterProtocol, DepressionTestRouterProtocol,
                                    AnxietyTestRouterProtocol, ThoughtDistortionRouterProtocol,
                                    AlternativeThoughtsRouterProtocol, WayOfRelaxRouterProtocol> {
protected:
    WellBeingNextExerciseRouterProtocol() = default;
};

class EntryDetailsRouter
    : public ComposedRouterProtocol<WellBeingNextExerciseRouterProtocol, RouterProtocol<EntryDetailDestination>> {
protected:
    EntryDetailsRouter() = default;
};

class RecordRouterProtocol : public ComposedRouterProtocol<EntryDetailsRouter, RouterProtocol<RecordDestination>> {
protected:
    RecordRouterProtocol() = default;
};

}  // namespace tovrenna
