/*
 * Keeps one open keyboard per engine context and edits its text as UTF-8 bytes. Opening cancels
 * the previous keyboard and records the new one before the presenter gets it, so `Focused` already
 * finds it by then. Text changes only while the status is visible, and the first Done or Canceled
 * is final.
 */
#include "Xr/SystemKeyboard.h"

#include "Core/Context.h"
#include "Core/Log.h"

#include <utility>

namespace engine {

namespace {

struct OpenKeyboard {
    // Weak, so the slot keeps no keyboard alive: once the last handle is gone, `lock` gives null
    // and nothing is focused.
    std::weak_ptr<SystemKeyboard> Keyboard;
    SystemKeyboard::Presenter Presenter;
};

OpenKeyboard& State()
{
    return Context::Current().Slot<OpenKeyboard>();
}

bool IsContinuation(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0U) == 0x80U;
}

int CountCodePoints(std::string_view text)
{
    int count = 0;
    for (const char byte : text)
        count += IsContinuation(byte) ? 0 : 1;
    return count;
}

} // namespace

std::shared_ptr<SystemKeyboard> SystemKeyboard::Open(Options options)
{
    if (auto previous = State().Keyboard.lock())
        previous->Cancel();
    auto keyboard = std::make_shared<SystemKeyboard>(std::move(options));
    State().Keyboard = keyboard;
    // Never the text: a keyboard may be asked for anything.
    Log::Info("[SystemKeyboard] opened");
    // A copy, in case showing the keyboard replaces the presenter.
    if (const Presenter present = State().Presenter)
        present(keyboard);
    return keyboard;
}

void SystemKeyboard::SetPresenter(Presenter presenter)
{
    State().Presenter = std::move(presenter);
}

SystemKeyboard* SystemKeyboard::Focused()
{
    Context* context = Context::TryCurrent();
    if (!context)
        return nullptr;
    auto keyboard = context->Slot<OpenKeyboard>().Keyboard.lock();
    return keyboard && keyboard->Active() ? keyboard.get() : nullptr;
}

SystemKeyboard::SystemKeyboard(Options options)
    : _options(std::move(options))
    , _text(_options.Text)
{
}

void SystemKeyboard::Close()
{
    if (Active())
        _status = Status::Canceled;
}

void SystemKeyboard::Type(std::string_view utf8)
{
    if (!Active())
        return;
    for (const char byte : utf8) {
        if (!_options.Multiline && (byte == '\n' || byte == '\r'))
            continue;
        const bool startsCharacter = !IsContinuation(byte);
        // Checked only where a character starts, so the last one admitted still gets its
        // continuation bytes. With a limit of 2 and "ab" present, a typed "é" is dropped whole,
        // with everything after it.
        if (startsCharacter && _options.CharacterLimit > 0 && CountCodePoints(_text) >= _options.CharacterLimit)
            return;
        _text.push_back(byte);
    }
}

void SystemKeyboard::Backspace()
{
    if (!Active())
        return;
    // Continuation bytes go first, then the lead byte below: "é" (C3 A9) loses A9 here and C3
    // after the loop.
    while (!_text.empty() && IsContinuation(_text.back()))
        _text.pop_back();
    if (!_text.empty())
        _text.pop_back();
}

void SystemKeyboard::Submit()
{
    if (Active())
        _status = Status::Done;
}

void SystemKeyboard::Cancel()
{
    if (Active())
        _status = Status::Canceled;
}

} // namespace engine
