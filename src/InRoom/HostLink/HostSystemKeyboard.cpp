/*
 * Follows the text of the headset's system keyboard and replays its changes as key presses through
 * the host input client. Showing it records the text already there as the baseline; each update
 * compares the current text with that baseline, sends the difference at the end and then moves the
 * baseline on. The keyboard handle and the baseline belong together, and are dropped together when
 * the keyboard closes, whether by a call here, by the client's dismiss event or by itself.
 */
#include "InRoom/HostLink/HostSystemKeyboard.h"

#include "Core/Log.h"
#include "Core/Text.h"
#include "Core/Time.h"
#include "InRoom/HostLink/HostInputClient.h"
#include "Scene/Object.h"
#include "Scene/World.h"
#include "Xr/SystemKeyboard.h"

#include <algorithm>
#include <array>

namespace quamel {

namespace {

// The value sent as mods when Shift goes with a key.
constexpr int Shift = 1;

struct SymbolKey {
    char16_t Character;
    int Vk;
    int Mods;
};

// The US layout's symbols, shifted or not, with the key that makes each.
constexpr std::array<SymbolKey, 32> Symbols{{
    {u'!', 0x31, Shift}, {u'@', 0x32, Shift}, {u'#', 0x33, Shift}, {u'$', 0x34, Shift}, {u'%', 0x35, Shift},
    {u'^', 0x36, Shift}, {u'&', 0x37, Shift}, {u'*', 0x38, Shift}, {u'(', 0x39, Shift}, {u')', 0x30, Shift},
    {u';', 0xBA, 0},     {u':', 0xBA, Shift}, {u'=', 0xBB, 0},     {u'+', 0xBB, Shift}, {u',', 0xBC, 0},
    {u'<', 0xBC, Shift}, {u'-', 0xBD, 0},     {u'_', 0xBD, Shift}, {u'.', 0xBE, 0},     {u'>', 0xBE, Shift},
    {u'/', 0xBF, 0},     {u'?', 0xBF, Shift}, {u'`', 0xC0, 0},     {u'~', 0xC0, Shift}, {u'[', 0xDB, 0},
    {u'{', 0xDB, Shift}, {u'\\', 0xDC, 0},    {u'|', 0xDC, Shift}, {u']', 0xDD, 0},     {u'}', 0xDD, Shift},
    {u'\'', 0xDE, 0},    {u'"', 0xDE, Shift},
}};

bool StartsWith(const std::u16string& text, const std::u16string& prefix)
{
    // The size check comes first because std::equal walks the whole prefix and would read past the
    // end of a shorter text.
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin());
}

/// What kind of character was dropped, never which: it may belong to a password, and the log reaches the backend.
const char* KindOf(char16_t c)
{
    // Two kinds are enough: KeyFor has a key for every printable ASCII character, so what is left
    // lies below 0x20, at 0x7F or above it.
    return c < 0x20 || c == 0x7F ? "a control character" : "a character beyond U+007F";
}

} // namespace

std::optional<HostSystemKeyboard::KeyPress> HostSystemKeyboard::KeyFor(char16_t c)
{
    switch (c) {
    case u'\b':
        return KeyPress{VkBackspace, 0};
    case u'\t':
        return KeyPress{0x09, 0};
    case u'\n':
    case u'\r':
        return KeyPress{0x0D, 0};
    case u' ':
        return KeyPress{0x20, 0};
    default:
        break;
    }
    // The virtual-key codes of digits and letters equal the ASCII codes of the digits and
    // capitals. So 'a' and 'A' both give 0x41, and just the capital adds Shift.
    if (c >= u'0' && c <= u'9')
        return KeyPress{c, 0};
    if (c >= u'a' && c <= u'z')
        return KeyPress{c - u'a' + u'A', 0};
    if (c >= u'A' && c <= u'Z')
        return KeyPress{c, Shift};
    const auto* symbol = std::ranges::find(Symbols, c, &SymbolKey::Character);
    if (symbol == Symbols.end())
        return std::nullopt;
    return KeyPress{symbol->Vk, symbol->Mods};
}

bool HostSystemKeyboard::IsOpen() const
{
    return _kb && _kb->Active();
}

void HostSystemKeyboard::Show()
{
    const double now = engine::Time::Unscaled();
    // An ignored call leaves _lastShowAt alone, so the second counts from the last accepted call:
    // with calls at 0, 0.6 and 1.1 seconds the third gets through. An accepted call restarts it
    // even if the keyboard is already open.
    if (now - _lastShowAt < OpenDebounceSeconds) {
        engine::Log::Warning("[HostSystemKeyboard] Show called {:.0f}ms after the previous Show — ignoring "
                             "(debounce).",
                             (now - _lastShowAt) * 1000);
        return;
    }
    _lastShowAt = now;
    if (IsOpen())
        return;
    engine::SystemKeyboard::Options options;
    options.Placeholder = Placeholder;
    _kb = engine::SystemKeyboard::Open(std::move(options));
    // Text the keyboard opens with becomes the baseline, so it is not typed on the host.
    _lastText = engine::ToUtf16(_kb->Text());
    engine::Log::Info("[HostSystemKeyboard] Show — initial _kb.text='{}' (len={})", _kb->Text(), _lastText.size());
}

void HostSystemKeyboard::Hide()
{
    if (!_kb)
        return;
    _kb->Close();
    _kb.reset();
    _lastText.clear();
}

void HostSystemKeyboard::EmitVkWithMods(int vk, int mods)
{
    HostInputClient* input = Input.Get();
    if (!input)
        return;
    // Each press is followed at once by its release with the same mods, so no key stays held.
    // Shift travels in mods and is not sent as a key of its own.
    input->SendKey(vk, true, mods);
    input->SendKey(vk, false, mods);
}

// A character beyond U+FFFF arrives as two surrogate units, so it is logged and dropped twice, and
// both units count towards MaxKeysPerFrame.
void HostSystemKeyboard::EmitChar(char16_t c)
{
    const std::optional<KeyPress> key = KeyFor(c);
    if (!key) {
        engine::Log::Info("[HostSystemKeyboard] unmapped char ({}) — dropping", KindOf(c));
        return;
    }
    EmitVkWithMods(key->Vk, key->Mods);
}

void HostSystemKeyboard::OnUpdate()
{
    Wire();
    if (!_kb || !Input)
        return;
    // The keyboard was closed other than through Hide. The baseline goes with it, so the next
    // keyboard is not compared with old text.
    if (!_kb->Active()) {
        _kb.reset();
        _lastText.clear();
        return;
    }
    std::u16string text = engine::ToUtf16(_kb->Text());
    if (text == _lastText)
        return;
    Emit(text);
    // The baseline moves on whatever Emit managed to send. Of 20 pasted characters 16 go out, and
    // the last 4 are not seen as new in the next frame.
    _lastText = std::move(text);
}

void HostSystemKeyboard::Emit(const std::u16string& text)
{
    // Growth at the end: from "ab" to "abcd" sends c and d.
    if (text.size() > _lastText.size() && StartsWith(text, _lastText)) {
        const std::size_t count = std::min<std::size_t>(text.size() - _lastText.size(), MaxKeysPerFrame);
        for (std::size_t i = 0; i < count; ++i)
            EmitChar(text[_lastText.size() + i]);
        return;
    }
    // Shrinking at the end: from "abcd" to "a" sends three Backspaces, under the same cap. A
    // change such as "cat" to "cut" fits neither case and falls through to the warning.
    if (text.size() < _lastText.size() && StartsWith(_lastText, text)) {
        const std::size_t count = std::min<std::size_t>(_lastText.size() - text.size(), MaxKeysPerFrame);
        for (std::size_t i = 0; i < count; ++i)
            EmitVkWithMods(VkBackspace, 0);
        return;
    }
    // The texts may hold a password, and warnings reach the backend: their lengths tell enough.
    engine::Log::Warning("[HostSystemKeyboard] suspicious text delta — was {} chars, now {} chars, skipping emission",
                         _lastText.size(), text.size());
}

void HostSystemKeyboard::Wire()
{
    if (_wired)
        return;
    // Tried again each update until the scene has a client; after that _wired keeps the
    // subscription from being made twice.
    HostInputClient* client = Object().World().FindFirst<HostInputClient>();
    if (!client)
        return;
    if (!Input)
        Input = client;
    client->OnDismissKeyboard.Subscribe(this, [this] { Hide(); });
    _wired = true;
}

void HostSystemKeyboard::OnDestroyed()
{
    Hide();
}

} // namespace quamel
