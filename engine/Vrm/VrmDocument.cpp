/*
 * Turns the extensions of an already parsed glTF file into a `VrmDocument`. `ReadVrmDocument`
 * parses the JSON text and hands the extensions to `Read`, which runs one reader per section and
 * passes along the glTF node and image counts, or the whole document, so that indices can be
 * checked. A missing meta, humanoid or specVersion ends the read, while a missing first-person or
 * look-at section just leaves its part of the result empty. The section readers report through
 * `gltf::Fail`, and the entry point turns that error into `VrmError`, the type callers see.
 */
#include "Vrm/VrmDocument.h"

#include "Vrm/Reading/VrmJson.h"

#include <array>
#include <cctype>

namespace engine::vrm {

namespace {

using namespace reading;

// Serves lookups in both directions. `Custom` has no row on purpose: its name comes from the
// fallback in `ExpressionPresetName`. The count must match the rows, because a spare element would
// pair an empty name with the enum's zero value, `Custom`, and that empty name would then be
// returned instead of "custom".
constexpr std::array<std::pair<std::string_view, ExpressionPreset>, 18> PresetNames{{
    {"happy", ExpressionPreset::Happy},
    {"angry", ExpressionPreset::Angry},
    {"sad", ExpressionPreset::Sad},
    {"relaxed", ExpressionPreset::Relaxed},
    {"surprised", ExpressionPreset::Surprised},
    {"aa", ExpressionPreset::Aa},
    {"ih", ExpressionPreset::Ih},
    {"ou", ExpressionPreset::Ou},
    {"ee", ExpressionPreset::Ee},
    {"oh", ExpressionPreset::Oh},
    {"blink", ExpressionPreset::Blink},
    {"blinkLeft", ExpressionPreset::BlinkLeft},
    {"blinkRight", ExpressionPreset::BlinkRight},
    {"lookUp", ExpressionPreset::LookUp},
    {"lookDown", ExpressionPreset::LookDown},
    {"lookLeft", ExpressionPreset::LookLeft},
    {"lookRight", ExpressionPreset::LookRight},
    {"neutral", ExpressionPreset::Neutral},
}};

bool SameIgnoringCase(std::string_view a, std::string_view b)
{
    // The sizes are compared first because this form of `std::equal` takes no end for `b` and
    // would read past a shorter one. The casts matter for bytes above 127, as in UTF-8 names:
    // `std::tolower` is undefined for a negative `char`.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::vector<std::string> Strings(const Record& record, const char* key)
{
    std::vector<std::string> out;
    for (const Json& item : BoundedArray(record, key, MaxMetaTexts)) {
        // A single item that is not text fails the whole file instead of being skipped.
        if (!item.is_string())
            gltf::Fail(record.Where(), fmt::format("\"{}\" holds something other than text", key));
        out.push_back(item.get<std::string>());
    }
    return out;
}

// Unlike the first-person and look-at sections, the meta must be present. The fallback given for
// each permission is its most restrictive value, so a file that is silent about a use does not
// appear to grant it.
VrmMeta ReadMeta(const Record& vrm, std::size_t images)
{
    const Json* found = vrm.Object("meta");
    if (!found)
        gltf::Fail("VRMC_vrm", "has no meta");
    const Record meta(*found, "the meta");
    VrmMeta out;
    out.Name = meta.String("name");
    out.Version = meta.String("version");
    out.Authors = Strings(meta, "authors");
    out.CopyrightInformation = meta.String("copyrightInformation");
    out.ContactInformation = meta.String("contactInformation");
    out.References = Strings(meta, "references");
    out.ThirdPartyLicenses = meta.String("thirdPartyLicenses");
    out.ThumbnailImage = IndexIn(meta, "thumbnailImage", images, "image");
    out.LicenseUrl = meta.String("licenseUrl");
    out.AvatarPermission =
        OneOf(meta, "avatarPermission", {"onlyAuthor", "onlySeparatelyLicensedPerson", "everyone"}, "onlyAuthor");
    out.AllowExcessivelyViolentUsage = meta.Bool("allowExcessivelyViolentUsage", false);
    out.AllowExcessivelySexualUsage = meta.Bool("allowExcessivelySexualUsage", false);
    out.CommercialUsage =
        OneOf(meta, "commercialUsage", {"personalNonProfit", "personalProfit", "corporation"}, "personalNonProfit");
    out.AllowPoliticalOrReligiousUsage = meta.Bool("allowPoliticalOrReligiousUsage", false);
    out.AllowAntisocialOrHateUsage = meta.Bool("allowAntisocialOrHateUsage", false);
    out.CreditNotation = OneOf(meta, "creditNotation", {"required", "unnecessary"}, "required");
    out.AllowRedistribution = meta.Bool("allowRedistribution", false);
    out.Modification = OneOf(meta, "modification",
                             {"prohibited", "allowModification", "allowModificationRedistribution"}, "prohibited");
    out.OtherLicenseUrl = meta.String("otherLicenseUrl");
    return out;
}

/// The node of the nearest bone above this one that the avatar has, -1 for none.
int NearestParentNode(const PerHumanBone<int>& bones, HumanBone bone)
{
    // Bones the avatar lacks are stepped over: if the parent holds -1 and the grandparent is on
    // node 4, the answer is 4.
    for (auto parent = HumanBoneParent(bone); parent; parent = HumanBoneParent(*parent))
        if (const int node = bones[static_cast<std::size_t>(*parent)]; node >= 0)
            return node;
    return -1;
}

// The walk starts at the node's parent, so a node is not below itself. Nodes that are no bones may
// lie between the two.
bool IsBelow(const gltf::Document& gltf, int node, int ancestor)
{
    // The checked node graph is a forest, so the walk up ends.
    for (int at = gltf.Nodes[static_cast<std::size_t>(node)].Parent; at >= 0;
         at = gltf.Nodes[static_cast<std::size_t>(at)].Parent)
        if (at == ancestor)
            return true;
    return false;
}

// Expects -1 for each bone the avatar lacks, and throws at the first rule broken: a required bone
// is missing, two bones share a node, or a bone's node is not a descendant of its nearest present
// ancestor's node.
void CheckHumanoid(const PerHumanBone<int>& bones, const gltf::Document& gltf)
{
    for (std::size_t i = 0; i < HumanBoneCount; ++i) {
        const auto bone = static_cast<HumanBone>(i);
        if (bones[i] < 0) {
            if (IsRequiredHumanBone(bone))
                gltf::Fail("the humanoid", fmt::format("has no {} bone", HumanBoneName(bone)));
            continue;
        }
        // Looking only at earlier bones compares each pair once. `bones[i]` is not negative here,
        // so two absent bones, both -1, do not count as sharing a node.
        for (std::size_t j = 0; j < i; ++j)
            if (bones[j] == bones[i])
                gltf::Fail("the humanoid",
                           fmt::format("gives {} and {} the same node {}", HumanBoneName(static_cast<HumanBone>(j)),
                                       HumanBoneName(bone), bones[i]));
        const int parent = NearestParentNode(bones, bone);
        // A bone with no present bone above it gets -1 as its parent and may sit anywhere in the
        // node tree.
        if (parent >= 0 && !IsBelow(gltf, bones[i], parent))
            gltf::Fail("the humanoid",
                       fmt::format("puts {} on node {}, which is not below the node of the bone above it",
                                   HumanBoneName(bone), bones[i]));
    }
}

PerHumanBone<int> ReadHumanoid(const Record& vrm, const gltf::Document& gltf)
{
    const Json* humanoid = vrm.Object("humanoid");
    if (!humanoid)
        gltf::Fail("VRMC_vrm", "has no humanoid");
    const Json* humanBones = BoundedObject(Record(*humanoid, "the humanoid"), "humanBones", MaxHumanBoneEntries);
    if (!humanBones)
        gltf::Fail("the humanoid", "has no humanBones");
    PerHumanBone<int> bones;
    // Absent has to be -1, since 0 is a valid node index.
    bones.fill(-1);
    for (const auto& [name, entry] : humanBones->items()) {
        // The name is looked up before the entry is read, so whatever an unknown bone's entry
        // contains cannot fail the file.
        const auto bone = HumanBoneFromName(name);
        if (!bone) {
            Log::Warning("[Vrm] the humanoid names a bone \"{}\" that the format does not have; it is ignored", name);
            continue;
        }
        const Record record(entry, fmt::format("the humanoid bone {}", name));
        const int node = RequiredIndex(record, "node", gltf.Nodes.size(), "node");
        bones[static_cast<std::size_t>(*bone)] = node;
    }
    // Checked only once all entries are in, because a bone may be listed before the one above it.
    CheckHumanoid(bones, gltf);
    return bones;
}

std::vector<FirstPersonAnnotation> ReadFirstPerson(const Record& vrm, std::size_t nodes)
{
    static constexpr std::pair<std::string_view, FirstPersonType> Types[] = {
        {"auto", FirstPersonType::Auto},
        {"both", FirstPersonType::Both},
        {"thirdPersonOnly", FirstPersonType::ThirdPersonOnly},
        {"firstPersonOnly", FirstPersonType::FirstPersonOnly}};
    std::vector<FirstPersonAnnotation> out;
    const Json* firstPerson = vrm.Object("firstPerson");
    if (!firstPerson)
        return out;
    const Record record(*firstPerson, "the first person");
    const Json& annotations = BoundedArray(record, "meshAnnotations", MaxAnnotations);
    for (std::size_t i = 0; i < annotations.size(); ++i) {
        const Record annotation(annotations[i], fmt::format("mesh annotation {}", i));
        FirstPersonAnnotation entry;
        // The node has no fallback, whereas the type below is given `Auto` as its own.
        entry.Node = RequiredIndex(annotation, "node", nodes, "node");
        entry.Type = WordOf(annotation, "type", Types, FirstPersonType::Auto);
        out.push_back(entry);
    }
    return out;
}

// A missing map keeps the defaults of `LookAtRangeMap`, 90 degrees in and 10 out.
LookAtRangeMap ReadRangeMap(const Record& lookAt, const char* key)
{
    // The input is a divisor: a map that takes no angle in is read as the default's.
    constexpr float SmallestInput = 0.001F;
    LookAtRangeMap map;
    const Json* found = lookAt.Object(key);
    if (!found)
        return map;
    const Record record(*found, fmt::format("the look-at {}", key));
    // An input of 0 or less becomes 0.001 and one of 270 becomes 180. The output scale below is
    // not limited.
    map.InputMaxValue = std::clamp(record.Float("inputMaxValue", map.InputMaxValue), SmallestInput, 180.0F);
    map.OutputScale = record.Float("outputScale", map.OutputScale);
    return map;
}

std::optional<LookAt> ReadLookAt(const Record& vrm)
{
    static constexpr std::pair<std::string_view, LookAt::Kind> Kinds[] = {{"bone", LookAt::Kind::Bone},
                                                                          {"expression", LookAt::Kind::Expression}};
    const Json* found = vrm.Object("lookAt");
    if (!found)
        return std::nullopt;
    const Record record(*found, "the look-at");
    LookAt out;
    out.Type = WordOf(record, "type", Kinds, LookAt::Kind::Bone);
    // Converted here so that users of the look-at need not know the file's axes: (0.1, 0.06, 0)
    // becomes (-0.1, 0.06, 0).
    out.OffsetFromHeadBone = EngineAxes(gltf::VectorOf<3>(record, "offsetFromHeadBone", glm::vec3(0)));
    out.RangeMapHorizontalInner = ReadRangeMap(record, "rangeMapHorizontalInner");
    out.RangeMapHorizontalOuter = ReadRangeMap(record, "rangeMapHorizontalOuter");
    out.RangeMapVerticalDown = ReadRangeMap(record, "rangeMapVerticalDown");
    out.RangeMapVerticalUp = ReadRangeMap(record, "rangeMapVerticalUp");
    return out;
}

std::string ReadSpecVersion(const Record& vrm)
{
    std::string version = vrm.String("specVersion");
    if (version.empty())
        gltf::Fail("VRMC_vrm", "has no specVersion");
    // The dot is part of the test: "1.0" and "1.1" pass, while "10.0" and a bare "1" are refused.
    if (!version.starts_with("1."))
        gltf::Fail("VRMC_vrm", fmt::format("version \"{}\" is not supported", version));
    return version;
}

VrmDocument Read(const Json& extensions, const gltf::Document& gltf)
{
    const Record all(extensions, "the extensions");
    const Json* found = all.Object("VRMC_vrm");
    if (!found)
        throw VrmError("the file has no VRMC_vrm extension");
    const Record vrm(*found, "VRMC_vrm");
    VrmDocument out;
    // Comes first, so a file of another version is refused for its version and not for some
    // section that is laid out differently.
    out.SpecVersion = ReadSpecVersion(vrm);
    out.Meta = ReadMeta(vrm, gltf.Images.size());
    out.HumanBones = ReadHumanoid(vrm, gltf);
    ReadExpressions(vrm, gltf, out);
    out.FirstPerson = ReadFirstPerson(vrm, gltf.Nodes.size());
    out.LookAt = ReadLookAt(vrm);
    // The springs are read on their own terms: a bad one costs only itself.
    ReadSprings(all.Find("VRMC_springBone"), gltf, out);
    return out;
}

} // namespace

// The returned view points at a string literal and stays valid for the whole run.
std::string_view ExpressionPresetName(ExpressionPreset preset)
{
    for (const auto& [name, value] : PresetNames)
        if (value == preset)
            return name;
    return "custom";
}

std::optional<ExpressionPreset> ExpressionPresetFromName(std::string_view name)
{
    // "BLINKLEFT" finds `BlinkLeft`, but the whole name has to match, so "blinkL" finds nothing.
    for (const auto& [presetName, value] : PresetNames)
        if (SameIgnoringCase(presetName, name))
            return value;
    return std::nullopt;
}

VrmDocument ReadVrmDocument(const gltf::Document& gltf)
{
    try {
        // `extensions` below points into `root`, so `root` has to live until `Read` has returned.
        const Json root = gltf::ParseJson<Json>(gltf.Json, "extensions");
        const Json* extensions = Record(root, "the file").Object("extensions");
        // A file with no extensions at all gets the same message as one that has others but lacks
        // VRMC_vrm. This `VrmError` is not a `gltf::ImportError`, so it passes the handler below
        // unchanged.
        if (!extensions)
            throw VrmError("the file has no VRMC_vrm extension");
        return Read(*extensions, gltf);
    } catch (const gltf::ImportError& error) {
        // The record readers speak the glTF reader's error; here what is wrong is the VRM description.
        throw VrmError(error.what());
    }
}

} // namespace engine::vrm
