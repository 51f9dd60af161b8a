/*
 * Builds the 1.0 meta object from the 0.x one. Plain texts are copied, the thumbnail is followed
 * from texture to image, and the licence name is looked up in a table whose row PutUsage combines
 * with the separate 0.x usage fields. Words that are missing or unknown end at the narrower
 * permission. Optional members are left out when they have no value.
 */
#include "Vrm/Migration/Steps.h"

#include <array>
#include <string_view>

namespace engine::vrm::migration {

namespace {

/// Where a 0.x licence name leaves the 1.0 terms that it decides.
struct LicenceTerms {
    std::string_view Name;
    // Overrides the separate commercial field when true; when false, that field decides alone.
    bool NonCommercial;
    std::string_view Credit;
    bool Redistribution;
    std::string_view Modification;
};

// Names are matched exactly. The terms run in the order of the struct's fields, and two of them
// are bools, so a swapped pair would still compile.
constexpr std::array Licences{
    LicenceTerms{"Redistribution_Prohibited", false, "required", false, "prohibited"},
    LicenceTerms{"CC0", false, "unnecessary", true, "allowModificationRedistribution"},
    LicenceTerms{"CC_BY", false, "required", true, "allowModificationRedistribution"},
    LicenceTerms{"CC_BY_NC", true, "required", true, "allowModificationRedistribution"},
    LicenceTerms{"CC_BY_SA", false, "required", true, "allowModificationRedistribution"},
    LicenceTerms{"CC_BY_NC_SA", true, "required", true, "allowModificationRedistribution"},
    LicenceTerms{"CC_BY_ND", false, "required", true, "prohibited"},
    LicenceTerms{"CC_BY_NC_ND", true, "required", true, "prohibited"},
};

/// A name the table does not know ("Other" among them) grants nothing beyond what its other licence says.
constexpr LicenceTerms Unlisted{"", false, "required", false, "prohibited"};

// The reference points into static data, so it outlives the call.
const LicenceTerms& TermsFor(std::string_view name)
{
    for (const auto& terms : Licences)
        if (terms.Name == name)
            return terms;
    return Unlisted;
}

std::string_view PermissionFor(std::string_view allowedUser)
{
    if (allowedUser == "Everyone")
        return "everyone";
    if (allowedUser == "ExplicitlyLicensedPerson")
        return "onlySeparatelyLicensedPerson";
    // The strictest answer also covers a missing or unknown word.
    return "onlyAuthor";
}

/// The image behind the thumbnail's texture, or -1.
int ThumbnailImage(const Source& source, const Json& meta)
{
    // IndexAt has checked the range, so a non-negative result can index Textures directly.
    const int texture = IndexAt(meta, "texture", source.Doc.Textures.size(), "texture");
    if (texture < 0)
        return -1;
    return source.Doc.Textures[static_cast<std::size_t>(texture)].Source;
}

void PutUsage(const Json& meta, const LicenceTerms& terms, Json& out)
{
    // Both sides must agree: "Allow" together with CC_BY_NC still gives "personalNonProfit".
    const bool commercial = TextAt(meta, "commercialUssageName") == "Allow" && !terms.NonCommercial;
    out["avatarPermission"] = PermissionFor(TextAt(meta, "allowedUserName"));
    out["allowExcessivelyViolentUsage"] = TextAt(meta, "violentUssageName") == "Allow";
    out["allowExcessivelySexualUsage"] = TextAt(meta, "sexualUssageName") == "Allow";
    out["commercialUsage"] = commercial ? "personalProfit" : "personalNonProfit";
    // No 0.x field is read for these two uses, so they are denied whatever the source says.
    out["allowPoliticalOrReligiousUsage"] = false;
    out["allowAntisocialOrHateUsage"] = false;
    out["creditNotation"] = terms.Credit;
    out["allowRedistribution"] = terms.Redistribution;
    out["modification"] = terms.Modification;
}

} // namespace

Json MigrateMeta(const Source& source)
{
    const Json& meta = ObjectAt(source.Vrm0, "meta");
    Json out = Json::object();
    out["name"] = TextAt(meta, "title");
    out["version"] = TextAt(meta, "version");
    const std::string author = TextAt(meta, "author");
    // The list holds one entry even when the source names no author.
    out["authors"] = Json::array({author.empty() ? "unknown" : author});
    out["contactInformation"] = TextAt(meta, "contactInformation");
    if (const std::string reference = TextAt(meta, "reference"); !reference.empty())
        out["references"] = Json::array({reference});
    // Negative covers both a meta without a texture and a texture without an image.
    if (const int image = ThumbnailImage(source, meta); image >= 0)
        out["thumbnailImage"] = image;
    out["licenseUrl"] = "https://vrm.dev/licenses/1.0/";
    PutUsage(meta, TermsFor(TextAt(meta, "licenseName")), out);
    if (const std::string other = TextAt(meta, "otherLicenseUrl"); !other.empty())
        out["otherLicenseUrl"] = other;
    return out;
}

} // namespace engine::vrm::migration
