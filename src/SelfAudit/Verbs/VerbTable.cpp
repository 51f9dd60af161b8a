#include "SelfAudit/DebugControlChannel.h"

namespace quamel {

namespace {

using Command = DebugControlChannel::Command;

void Home(DebugControlChannel& channel, const Command& /*command*/)
{
    channel.DoHome();
}

void Join(DebugControlChannel& channel, const Command& command)
{
    channel.DoJoin(command.Arg(1));
}

void Yaw(DebugControlChannel& channel, const Command& command)
{
    channel.DoRotate(command.Verb(), DebugControlChannel::ParseF(command.Parts, 1), true);
}

void Rotate(DebugControlChannel& channel, const Command& command)
{
    channel.DoRotate(command.Verb(), DebugControlChannel::ParseF(command.Parts, 1), false);
}

void Teleport(DebugControlChannel& channel, const Command& command)
{
    using Channel = DebugControlChannel;
    channel.DoTeleport(Channel::ParseF(command.Parts, 1), Channel::ParseF(command.Parts, 2),
                       Channel::ParseF(command.Parts, 3));
}

void Recenter(DebugControlChannel& channel, const Command& /*command*/)
{
    channel.DoRecenter();
}

void SeatAim(DebugControlChannel& channel, const Command& command)
{
    channel.DoSeatAim(command.Parts);
}

void Screenshot(DebugControlChannel& channel, const Command& command)
{
    channel.DoScreenshot(command.Arg(1));
}

void Mood(DebugControlChannel& channel, const Command& command)
{
    channel.DoMood(command.Arg(1));
}

void Brightness(DebugControlChannel& channel, const Command& command)
{
    channel.DoBrightness(DebugControlChannel::ParseF(command.Parts, 1));
}

void Ambient(DebugControlChannel& channel, const Command& command)
{
    channel.DoAmbient(DebugControlChannel::ParseF(command.Parts, 1));
}

void Floor(DebugControlChannel& channel, const Command& command)
{
    channel.DoFloor(DebugControlChannel::ParseF(command.Parts, 1));
}

void Pbr(DebugControlChannel& channel, const Command& command)
{
    channel.DoPbr(DebugControlChannel::ParseF(command.Parts, 1), DebugControlChannel::ParseF(command.Parts, 2));
}

void Clip(DebugControlChannel& channel, const Command& command)
{
    channel.DoClip(DebugControlChannel::ParseF(command.Parts, 1));
}

void MatDump(DebugControlChannel& channel, const Command& command)
{
    channel.DoMatDump(command.Arg(1));
}

void DumpState(DebugControlChannel& channel, const Command& /*command*/)
{
    channel.DoDumpState();
}

void Viseme(DebugControlChannel& channel, const Command& command)
{
    channel.DoViseme(command.Parts);
}

void Blendshapes(DebugControlChannel& channel, const Command& /*command*/)
{
    channel.DoBlendshapes();
}

void LipClip(DebugControlChannel& channel, const Command& /*command*/)
{
    channel.DoLipClip();
}

void Emote(DebugControlChannel& channel, const Command& command)
{
    channel.DoEmote(command.Parts);
}

void SetName(DebugControlChannel& channel, const Command& command)
{
    channel.StartTask(channel.DoSetName(command.Text));
}

void Social(DebugControlChannel& channel, const Command& command)
{
    channel.StartTask(channel.DoSocial(command.Parts));
}

void MutePeer(DebugControlChannel& channel, const Command& command)
{
    channel.DoMutePeer(command.Parts);
}

void FakePeer(DebugControlChannel& channel, const Command& command)
{
    channel.DoFakePeer(command.Parts);
}

void PeerName(DebugControlChannel& channel, const Command& /*command*/)
{
    channel.DoPeerName();
}

void VoiceProbe(DebugControlChannel& channel, const Command& /*command*/)
{
    channel.DoVoiceProbe();
}

void VoiceHeal(DebugControlChannel& channel, const Command& /*command*/)
{
    channel.DoVoiceHeal();
}

void FakeSpeak(DebugControlChannel& channel, const Command& command)
{
    channel.DoFakeSpeak(command.Parts);
}

} // namespace

const std::map<std::string, DebugControlChannel::VerbHandler, std::less<>>& DebugControlChannel::Verbs()
{
    static const std::map<std::string, VerbHandler, std::less<>> table = {
        {"home", Home},
        {"join", Join},
        {"yaw", Yaw},
        {"rotate", Rotate},
        {"teleport", Teleport},
        {"recenter", Recenter},
        {"seataim", SeatAim},
        {"screenshot", Screenshot},
        {"mood", Mood},
        {"brightness", Brightness},
        {"ambient", Ambient},
        {"floor", Floor},
        {"pbr", Pbr},
        {"clip", Clip},
        {"viseme", Viseme},
        {"blendshapes", Blendshapes},
        {"lipclip", LipClip},
        {"emote", Emote},
        {"setname", SetName},
        {"social", Social},
        {"matdump", MatDump},
        {"dumpstate", DumpState},
        {"mutepeer", MutePeer},
        {"fakepeer", FakePeer},
        {"peername", PeerName},
        {"voiceprobe", VoiceProbe},
        {"voiceheal", VoiceHeal},
        {"fakespeak", FakeSpeak},
    };
    return table;
}

} // namespace quamel
