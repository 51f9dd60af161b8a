/*
 * Turns the toon extension of each material in a glTF document into a ToonRecord and keeps the
 * outcome, good or bad, for later lookups. For calls Read when the document or its JSON text
 * differs from the last one; Read parses the text and passes each extension found to ReadToon,
 * which pulls the members out through Fields. A bad member throws, and Read stores the message for
 * that material alone, while a failure of the text as a whole is stored once for the file. For
 * throws the stored message again at each lookup it applies to.
 */
#include "Vrm/ToonMaterialRecord.h"

#include "Gltf/DocumentReader.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace engine::vrm {

namespace {

using Json = nlohmann::json;

constexpr const char* Extension = "VRMC_materials_mtoon";

[[noreturn]] void Fail(const std::string& what)
{
    throw ToonRecordError(what);
}

/// Reads the members of one JSON object strictly: a member of the wrong type fails the record, an absent one (or
/// null) keeps its default.
class Fields {
public:
    // Only a reference to the object is kept, so the JSON must outlive this reader.
    Fields(const Json& object, std::size_t textureCount)
        : _object(object)
        , _textureCount(textureCount)
    {
    }

    const Json* Find(const char* key) const
    {
        const auto found = _object.find(key);
        // Null and absent both come back as a null pointer, which is how the readers below leave
        // `out` at its default.
        return found == _object.end() || found->is_null() ? nullptr : &*found;
    }

    void Number(const char* key, float& out) const
    {
        if (const Json* found = Find(key))
            out = NumberOf(*found, key);
    }

    void Flag(const char* key, bool& out) const
    {
        if (const Json* found = Find(key)) {
            if (!found->is_boolean())
                Fail(fmt::format("\"{}\" is not true or false", key));
            out = found->get<bool>();
        }
    }

    void Integer(const char* key, int& out) const
    {
        if (const Json* found = Find(key)) {
            // A value written as 2.0 is parsed as a float and fails here. The range, -1000 and
            // 1000 included, is checked before the conversion to int, so no large value gets cut
            // down.
            if (!found->is_number_integer() || *found < -1000 || *found > 1000)
                Fail(fmt::format("\"{}\" is not a small integer", key));
            out = found->get<int>();
        }
    }

    void Text(const char* key, std::string& out) const
    {
        if (const Json* found = Find(key)) {
            if (!found->is_string())
                Fail(fmt::format("\"{}\" is not a string", key));
            out = found->get<std::string>();
        }
    }

    void Color(const char* key, glm::vec3& out) const
    {
        const Json* found = Find(key);
        if (!found)
            return;
        if (!found->is_array() || found->size() != 3)
            Fail(fmt::format("\"{}\" is not three numbers", key));
        // A bad component throws with the earlier ones already stored; that goes no further, since
        // ReadToon's record is lost with the exception.
        for (int i = 0; i < 3; ++i)
            out[i] = NumberOf((*found)[static_cast<std::size_t>(i)], key);
    }

    /// A texture reference: its "index" names one of the file's textures; "scale" is read where the slot has one.
    void Texture(const char* key, ToonTexture& out, bool scaled = false) const
    {
        const Json* found = Find(key);
        if (!found)
            return;
        if (!found->is_object())
            Fail(fmt::format("\"{}\" is not an object", key));
        const Json* index = Fields(*found, _textureCount).Find("index");
        // Once a reference is present its index is required. With 3 textures 0 to 2 pass; with
        // none every reference fails.
        if (!index || !index->is_number_integer() || *index < 0 || *index >= _textureCount)
            Fail(fmt::format("\"{}\" names no texture of the file's {}", key, _textureCount));
        out.Index = index->get<int>();
        // Elsewhere a "scale" is ignored, even one of the wrong type.
        if (scaled)
            Fields(*found, _textureCount).Number("scale", out.Scale);
    }

private:
    static float NumberOf(const Json& value, const char* key)
    {
        if (!value.is_number())
            Fail(fmt::format("\"{}\" is not a number", key));
        const double number = value.get<double>();
        // Checked as a double, before narrowing: 1e39 is finite there but beyond the largest
        // float, about 3.4e38.
        if (!std::isfinite(number) || std::abs(number) > std::numeric_limits<float>::max())
            Fail(fmt::format("\"{}\" is out of range", key));
        return static_cast<float>(number);
    }

    const Json& _object;
    std::size_t _textureCount;
};

void ReadShading(const Fields& fields, ToonRecord& toon)
{
    fields.Color("shadeColorFactor", toon.ShadeColor);
    fields.Texture("shadeMultiplyTexture", toon.ShadeMultiplyTexture);
    fields.Number("shadingShiftFactor", toon.ShadingShift);
    fields.Texture("shadingShiftTexture", toon.ShadingShiftTexture, true);
    fields.Number("shadingToonyFactor", toon.ShadingToony);
    fields.Number("giEqualizationFactor", toon.GiEqualization);
}

void ReadRim(const Fields& fields, ToonRecord& toon)
{
    fields.Color("matcapFactor", toon.MatcapColor);
    fields.Texture("matcapTexture", toon.MatcapTexture);
    fields.Color("parametricRimColorFactor", toon.RimColor);
    fields.Texture("rimMultiplyTexture", toon.RimMultiplyTexture);
    fields.Number("rimLightingMixFactor", toon.RimLightingMix);
    fields.Number("parametricRimFresnelPowerFactor", toon.RimFresnelPower);
    fields.Number("parametricRimLiftFactor", toon.RimLift);
}

void ReadOutline(const Fields& fields, ToonRecord& toon)
{
    fields.Text("outlineWidthMode", toon.OutlineWidthMode);
    // An absent mode leaves the record's default, which goes through this check too. The match is
    // exact, so "None" fails.
    if (toon.OutlineWidthMode != "none" && toon.OutlineWidthMode != "worldCoordinates"
        && toon.OutlineWidthMode != "screenCoordinates")
        Fail(fmt::format("\"outlineWidthMode\" \"{}\" is not one of the format's", toon.OutlineWidthMode));
    fields.Number("outlineWidthFactor", toon.OutlineWidth);
    fields.Texture("outlineWidthMultiplyTexture", toon.OutlineWidthMultiplyTexture);
    fields.Color("outlineColorFactor", toon.OutlineColor);
    fields.Number("outlineLightingMixFactor", toon.OutlineLightingMix);
}

// Starts from the record's defaults and gives up at the first bad member, so a caller gets a
// complete record or an exception, never half of one.
ToonRecord ReadToon(const Json& extension, std::size_t textureCount)
{
    if (!extension.is_object())
        Fail("it is not an object");
    const Fields fields(extension, textureCount);
    ToonRecord toon;
    fields.Flag("transparentWithZWrite", toon.TransparentWithZWrite);
    fields.Integer("renderQueueOffsetNumber", toon.RenderQueueOffset);
    ReadShading(fields, toon);
    ReadRim(fields, toon);
    ReadOutline(fields, toon);
    fields.Texture("uvAnimationMaskTexture", toon.UvAnimationMaskTexture);
    fields.Number("uvAnimationScrollXSpeedFactor", toon.UvAnimationScrollX);
    fields.Number("uvAnimationScrollYSpeedFactor", toon.UvAnimationScrollY);
    fields.Number("uvAnimationRotationSpeedFactor", toon.UvAnimationRotation);
    return toon;
}

/// Only the materials are kept of the whole tree, at the importer's depth limit.
Json ParseMaterials(const std::string& text)
{
    const Json::parser_callback_t keep = [](int depth, Json::parse_event_t event, Json& parsed) {
        // The root container starts at depth 0, so this fails once as many containers as the limit
        // are already open.
        if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start)
            && depth >= gltf::MaxJsonDepth)
            throw ToonRecordError("the JSON is nested too deep");
        // Returning false for a key drops its value. Depth 1 means the root's own members, so keys
        // inside the materials are all kept.
        return !(event == Json::parse_event_t::key && depth == 1 && parsed != "materials");
    };
    try {
        return Json::parse(text, keep);
    } catch (const Json::exception& error) {
        // Turned into the record's own error type, the one that Read catches and stores.
        throw ToonRecordError(fmt::format("the JSON is not valid: {}", error.what()));
    }
}

} // namespace

// Null means that the index is out of range or the material lacks the extension. The pointer leads
// into the cached entries, so it must not be kept past a call that reads another document.
const ToonRecord* ToonRecords::For(const gltf::Document& document, int material)
{
    // The address alone would miss text changed in place, or a new document at an old address, so
    // the text is compared as well.
    if (_document != &document || _json != document.Json)
        Read(document);
    if (!_fileError.empty())
        throw ToonRecordError(_fileError);
    if (material < 0 || static_cast<std::size_t>(material) >= _entries.size())
        return nullptr;
    const Entry& entry = _entries[static_cast<std::size_t>(material)];
    if (const auto* error = std::get_if<std::string>(&entry))
        throw ToonRecordError(*error);
    return std::get_if<ToonRecord>(&entry);
}

void ToonRecords::Read(const gltf::Document& document)
{
    // The key is set before parsing, so a file that fails is remembered as failed and not parsed
    // again at each lookup.
    _document = &document;
    _json = document.Json;
    // An empty entry stands for a material without the extension, so the early return below
    // already leaves a valid result.
    _entries.assign(document.Materials.size(), std::monostate{});
    _fileError.clear();
    try {
        const Json root = ParseMaterials(document.Json);
        const auto materials = root.find("materials");
        if (materials == root.end() || !materials->is_array())
            return;
        // The JSON list and the document's may differ in length: with 3 in the JSON and 2 in the
        // document, only 2 are read; the other way round, the rest stay empty.
        const std::size_t count = std::min(materials->size(), _entries.size());
        for (std::size_t i = 0; i < count; ++i) {
            const Json* extension = nullptr;
            // Looking up a member of something that is not an object finds nothing, so such a
            // material counts as one without the extension.
            if (const auto extensions = (*materials)[i].find("extensions");
                extensions != (*materials)[i].end() && extensions->is_object())
                if (const auto found = extensions->find(Extension); found != extensions->end())
                    extension = &*found;
            if (!extension)
                continue;
            // Caught inside the loop, so that one bad material does not cost the others their
            // records.
            try {
                _entries[i] = ReadToon(*extension, document.Textures.size());
            } catch (const ToonRecordError& error) {
                // Storing a string rather than a record marks the entry as failed, which For tells
                // apart by the type held.
                _entries[i] = std::string(error.what());
            }
        }
    } catch (const ToonRecordError& error) {
        _fileError = error.what();
    }
}

} // namespace engine::vrm
