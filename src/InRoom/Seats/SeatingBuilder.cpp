/*
 * Adds the seat picker and the sit controller to the room session's object and links them both
 * ways: the picker passes the press to stand up to the controller, and the controller sends its
 * release request through the picker.
 */
#include "InRoom/Seats/SeatingBuilder.h"

#include "Core/Log.h"
#include "Home/Rig/Locomotion.h"
#include "InRoom/Seats/SeatInteractor.h"
#include "InRoom/Seats/SitController.h"
#include "InRoom/Session/RoomSession.h"
#include "Scene/Object.h"
#include "Scene/World.h"

namespace quamel {

void BuildSeating(engine::World& world, engine::Object& rig)
{
    RoomSession* session = world.FindFirst<RoomSession>(true);
    if (!session) {
        engine::Log::Warning("[Seating] no room session in the scene; seats cannot be taken.");
        return;
    }
    engine::Object& holder = session->Object();
    auto& controller = holder.AddComponent<SitController>();
    auto& interactor = holder.AddComponent<SeatInteractor>();
    controller.RigRoot = &rig;
    controller.Locomotion = rig.GetComponent<Locomotion>();
    controller.Interactor = &interactor;
    // The interactor's other references come from the session's wiring.
    interactor.Controller = &controller;
}

} // namespace quamel
