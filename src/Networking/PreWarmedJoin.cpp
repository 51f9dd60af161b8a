#include "Networking/PreWarmedJoin.h"

#include "Core/Context.h"

#include <utility>

namespace quamel {

namespace {

struct PreWarmedJoinState {
    std::optional<PreWarmedJoin::Entry> Kept;
};

std::optional<PreWarmedJoin::Entry>& Kept()
{
    return engine::Context::Current().Slot<PreWarmedJoinState>().Kept;
}

} // namespace

void PreWarmedJoin::Store(QuamelApiClient::JoinRoomResponse response, std::string code,
                          std::chrono::system_clock::time_point at)
{
    Kept() = Entry{std::move(response), std::move(code), at};
}

const std::optional<PreWarmedJoin::Entry>& PreWarmedJoin::Current()
{
    return Kept();
}

void PreWarmedJoin::Clear()
{
    Kept().reset();
}

} // namespace quamel
