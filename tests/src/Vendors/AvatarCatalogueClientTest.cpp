/*
 * Tests the avatar catalogue client from its pure helpers up to whole downloads. The first tests
 * call URL checks, name mapping and JSON parsing directly. The server fixture then serves a small
 * catalogue over TLS on loopback and points the client at it, so that merging, caching, size
 * limits and redirects run through real requests. Failures are compared by their full message,
 * which makes the wording part of what is tested.
 */
#include "Vendors/AvatarCatalogueClient.h"

#include "Render/Image.h"
#include "Render/Texture.h"
#include "support/EngineFixture.h"
#include "support/TestCertificate.h"
#include "support/TestHttpServer.h"

#include <algorithm>
#include <fmt/format.h>
#include <set>

using namespace quamel;
using testing_support::TestCertificate;
using testing_support::TestHttpReply;
using testing_support::TestHttpServer;
using Client = AvatarCatalogueClient;

namespace {

// Turns the outcome of a check into text: the message of the failure, or "passes". Only
// invalid_argument is caught, so an exception of another type fails the test.
std::string UrlFailure(std::string_view url)
{
    try {
        Client::ValidateUrl(url);
    } catch (const std::invalid_argument& error) {
        return error.what();
    }
    return "passes";
}

class AvatarCatalogueUrls : public testing_support::EngineFixture {};

TEST_F(AvatarCatalogueUrls, OnlyHttpsOnTheBuildsHostsPasses)
{
    struct Case {
        std::string_view Url;
        std::string Expected;
    };
    // Scheme, form and host are judged separately, each with its own message. Port, query and
    // fragment do not affect the host, and its letter case is ignored. Text before an @ is not the
    // host, and a # or ? ends it. An escape, a backslash, an empty label or a port that is not a
    // number makes the whole URL bad.
    const Case cases[] = {
        {"", "url is empty"},
        {"not a url", "bad url: not a url"},
        {"http://raw.githubusercontent.com/a.json", "requires https: http://raw.githubusercontent.com/a.json"},
        {"ftp://arweave.net/a", "requires https: ftp://arweave.net/a"},
        {"https://raw.githubusercontent.com:443/data/a.json?x=1#top", "passes"},
        {"https://RAW.GitHubUserContent.com/a", "passes"},
        {"https://gateway.pinata.cloud/ipfs/abc", "passes"},
        {"https://tx.arweave.net/abc", "passes"},
        {"https://a.b.ipfs.w3s.link/", "passes"},
        {"https://cid.ipfs.dweb.link/x.vrm", "passes"},
        // A suffix needs a label before its dot; the letters glued in front do not make one.
        {"https://evilarweave.net/a", "host not allow-listed: evilarweave.net"},
        {"https://ipfs.dweb.link/a", "host not allow-listed: ipfs.dweb.link"},
        {"https://arweave.net.example/a", "host not allow-listed: arweave.net.example"},
        {"https://raw.githubusercontent.com./a", "host not allow-listed: raw.githubusercontent.com."},
        // Whatever the transport would take for the host is the host that is judged.
        {"https://raw.githubusercontent.com@evil.example/a", "host not allow-listed: evil.example"},
        {"https://evil.example#@raw.githubusercontent.com", "host not allow-listed: evil.example"},
        {"https://evil.example?@raw.githubusercontent.com/", "host not allow-listed: evil.example"},
        {"https://raw.githubusercontent.com%2eevil.example/",
         "bad url: https://raw.githubusercontent.com%2eevil.example/"},
        {"https://raw.githubusercontent.com\\@evil.example/",
         "bad url: https://raw.githubusercontent.com\\@evil.example/"},
        {"https://.arweave.net/", "bad url: https://.arweave.net/"},
        {"https://arweave.net:x/", "bad url: https://arweave.net:x/"},
        {"https:///a", "bad url: https:///a"},
        {"https://ipfs.io /a", "bad url: https://ipfs.io /a"},
    };
    for (const auto& item : cases)
        EXPECT_EQ(UrlFailure(item.Url), item.Expected) << item.Url;
}

TEST(AvatarCatalogueNames, FileNamesAndImageTypesFollowTheirMapping)
{
    // Characters that are not kept become one underscore per UTF-16 unit, without merging runs.
    // Underscores at the ends are then trimmed and .vrm is added, so "Cool Avatar.vrm" keeps its
    // old ending as _vrm. If nothing is left, the name is avatar.
    const std::pair<std::string_view, std::string_view> names[] = {
        {"", "avatar.vrm"},
        {"!!! ...", "avatar.vrm"},
        {"Cool Avatar.vrm", "Cool_Avatar_vrm.vrm"},
        {"__Robo-7__", "Robo-7.vrm"},
        {"caf\xC3\xA9 bot", "caf__bot.vrm"},
        {"a\xF0\x9F\x98\x80z", "a__z.vrm"}, // one character beyond the BMP is two UTF-16 units
        {"../../etc/passwd", "etc_passwd.vrm"},
        {"pack/42", "pack_42.vrm"},
    };
    for (const auto& [raw, expected] : names)
        EXPECT_EQ(Client::SanitiseFileName(raw), expected) << raw;

    // The type follows the extension of the path in any letter case, and the query is ignored:
    // t.png?as=.jpg stays a PNG. An extension without a mapping, such as gif, also gives
    // image/png.
    const std::pair<std::string_view, std::string_view> mimes[] = {
        {"", "image/png"},
        {"https://ipfs.io/a/THUMB.JPG?size=2", "image/jpeg"},
        {"https://ipfs.io/a/t.jpeg", "image/jpeg"},
        {"https://ipfs.io/a/t.webp", "image/webp"},
        {"https://ipfs.io/a/t.gif", "image/png"},
        {"https://ipfs.io/a/t.png?as=.jpg", "image/png"},
    };
    for (const auto& [url, expected] : mimes)
        EXPECT_EQ(Client::MimeFromUrl(url), expected) << url;
}

class AvatarCatalogueParseTest : public testing_support::EngineFixture {};

TEST_F(AvatarCatalogueParseTest, AvatarListsReadInEitherShapeWithWhateverElseTheyCarry)
{
    struct Case {
        std::string_view Name;
        std::string_view Json;
        std::vector<std::string> Names;
        std::vector<std::string_view> Warnings;
    };
    // Text that opens with a bracket, after blanks, is tried as an array first and as an object
    // only if that fails, so the broken array logs two warnings and 42 only one. Blank text gives
    // an empty list without a warning. Unknown fields and a string in is_public do not spoil an
    // entry.
    const Case cases[] = {
        {"array",
         R"(  [{"id":"pack/1","name":"A","tags":["x",{"y":1}],"meta":{"k":[1,2]},"is_public":"yes"}])",
         {"A"},
         {}},
        {"empty array, not tried as an object", "[]", {}, {}},
        {"avatars win over data", R"({"avatars":[{"name":"A"}],"data":[{"name":"D"}]})", {"A"}, {}},
        {"data when avatars is empty", R"({"avatars":[],"data":[{"name":"D1"},{"name":"D2"}]})", {"D1", "D2"}, {}},
        {"broken array falls to the object form",
         "[{\"name\":",
         {},
         {"[AvatarCatalogueClient] array form parse: ", "[AvatarCatalogueClient] object form parse: "}},
        {"neither shape", "42", {}, {"[AvatarCatalogueClient] object form parse: "}},
        {"blank", "", {}, {}},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.Name);
        // Cleared for each case, so that the count below covers that case's warnings alone.
        Logs.clear();
        std::vector<std::string> names;
        for (const auto& raw : Client::ParseAvatarsJson(item.Json))
            names.push_back(raw.name);
        EXPECT_EQ(names, item.Names);
        EXPECT_EQ(Logs.size(), item.Warnings.size());
        // The table holds just the start of a warning. What follows the colon is left unchecked.
        for (const auto warning : item.Warnings)
            EXPECT_TRUE(Logged(warning)) << warning;
    }

    EXPECT_EQ(Client::ParseProjectsJson(R"([{"name":"P","license":"CC-BY","avatar_data_file":"p.json","n":[{}]}])")
                  .at(0)
                  .avatar_data_file,
              "p.json");
    // Projects have no object form: anything but a list is logged and gives no projects.
    EXPECT_TRUE(Client::ParseProjectsJson(R"({"name":"not a list"})").empty());
    EXPECT_TRUE(Logged("[AvatarCatalogueClient] projects.json parse: "));
}

TEST(AvatarCatalogueEntries, OnlyNamedVrmEntriesWithAModelAreListed)
{
    // Three of the seven entries pass. A missing format counts as VRM, but "vrm" in lower case
    // does not match, so Lower is dropped along with Fbx, NoModel and the entry without a name.
    const auto raw = Client::ParseAvatarsJson(R"([
        {"id":"pack/7","name":"Seven","model_file_url":"https://ipfs.io/7.vrm","format":"VRM","is_public":false,
         "author":"Ann","thumbnail_url":"https://ipfs.io/7.png","description":"d"},
        {"name":"NoId","model_file_url":"https://ipfs.io/n.vrm"},
        {"id":"","name":"EmptyId","model_file_url":"https://ipfs.io/e.vrm"},
        {"id":"lower","name":"Lower","model_file_url":"https://ipfs.io/l.vrm","format":"vrm"},
        {"id":"fbx","name":"Fbx","model_file_url":"https://ipfs.io/f.fbx","format":"FBX"},
        {"id":"nomodel","name":"NoModel"},
        {"id":"noname","model_file_url":"https://ipfs.io/x.vrm"}
    ])");
    const auto entries = Client::EntriesOf({"Pack", "", "pack.json"}, raw);
    ASSERT_EQ(entries.size(), 3U);

    EXPECT_EQ(entries[0].id, "pack/7");
    EXPECT_EQ(entries[0].author, "Ann");
    EXPECT_EQ(entries[0].thumbnail_url, "https://ipfs.io/7.png");
    EXPECT_EQ(entries[0].description, "d");
    // The source says false. The entry is public all the same, so the field in the data is not
    // carried over.
    EXPECT_TRUE(entries[0].is_public);
    EXPECT_EQ(entries[0].projectName, "Pack");
    // The project was given an empty license, which becomes CC0. A license that is set is kept, as
    // the last check shows.
    EXPECT_EQ(entries[0].license, "CC0");
    EXPECT_EQ(entries[0].format, "VRM");
    // A missing id is replaced by the name, while an id that is present but empty stays empty.
    EXPECT_EQ(entries[1].id, "NoId");
    EXPECT_EQ(entries[1].author, "");
    EXPECT_EQ(entries[2].id, "");

    EXPECT_EQ(Client::EntriesOf({"P", "MIT", "p.json"}, raw).at(0).license, "MIT");
}

/// The catalogue served over TLS on loopback; the client trusts the test certificate and allows 127.0.0.1 only.
class AvatarCatalogueServerTest : public testing_support::EngineFixture {
protected:
    AvatarCatalogueServerTest()
    {
        // The path goes into the environment before Restart, so that the restarted engine trusts
        // the server's certificate.
        Environment["SSL_CERT_FILE"] = Certificate.WriteCertificate(DataDir).string();
        Restart();
        // The members are constructed before this body runs, so the server's URL is already known
        // here.
        Client::UseSite({Server.Url("/data/"), {"127.0.0.1"}, {}});
    }

    std::string Data(std::string_view file) const { return Server.Url("/data/" + std::string(file)); }

    // Builds a JSON array of count entries. Prefix a and count 2 give the ids a/0 and a/1 with the
    // names a0 and a1, so an id shows both its project and its original place.
    static std::string AvatarList(std::string_view prefix, int count)
    {
        std::string json = "[";
        for (int i = 0; i < count; ++i)
            json += fmt::format(R"({}{{"id":"{}/{}","name":"{}{}","model_file_url":"https://ipfs.io/{}.vrm"}})",
                                i == 0 ? "" : ",", prefix, i, prefix, i, i);
        return json + "]";
    }

    // Waits for a task that should fail and returns its message. A task that completes gives
    // "succeeded", which then shows up as a mismatch in the comparison.
    template <class T>
    std::string FailureOf(engine::Task<T> task)
    {
        try {
            Await(std::move(task));
        } catch (const std::exception& error) {
            return error.what();
        }
        return "succeeded";
    }

    void ServeCatalogue()
    {
        // Three projects, of which the middle one names a file that the server does not have. Only
        // Alpha states a license.
        Server.Reply("/data/projects.json",
                     TestHttpReply::Text(200, R"([{"name":"Alpha","license":"CC-BY","avatar_data_file":"alpha.json"},
                                                  {"name":"Broken","avatar_data_file":"missing.json"},
                                                  {"name":"Beta","avatar_data_file":"beta.json"}])"));
        Server.Reply("/data/alpha.json", TestHttpReply::Text(200, AvatarList("a", 20)));
        // Beta wraps its list in an object while Alpha serves a bare array, so one load covers
        // both shapes.
        Server.Reply("/data/beta.json", TestHttpReply::Text(200, "{\"data\":" + AvatarList("b", 20) + "}"));
    }

    // Declared before the server, which holds its address: members are constructed in this order
    // and destroyed in reverse.
    TestCertificate Certificate = TestCertificate::Make();
    TestHttpServer Server{&Certificate};
};

TEST_F(AvatarCatalogueServerTest, TheCatalogueIsMergedShuffledAndKeptForTheProcess)
{
    ServeCatalogue();
    const Client::Catalogue catalogue = Await(Client::LoadAllAsync());

    // Twenty avatars from each of the two projects that could be read. The broken one costs its
    // own entries and nothing else.
    ASSERT_EQ(catalogue->size(), 40U);
    std::vector<std::string> order;
    std::set<std::string> ids;
    for (const auto& entry : *catalogue) {
        order.push_back(entry.id);
        ids.insert(entry.id);
        EXPECT_EQ(entry.license, entry.projectName == "Alpha" ? "CC-BY" : "CC0");
    }
    // Forty different ids among forty entries show that the shuffle neither lost nor repeated any.
    EXPECT_EQ(ids.size(), 40U);
    EXPECT_TRUE(ids.contains("a/0") && ids.contains("b/19"));
    // Rebuilds the order before shuffling by sorting on the prefix letter and then the number, so
    // b/19 compares as ('b', 19). As text, a/10 would sort before a/2.
    std::vector<std::string> concatenated = order;
    std::sort(concatenated.begin(), concatenated.end(), [](const std::string& x, const std::string& y) {
        return std::make_pair(x[0], std::stoi(x.substr(2))) < std::make_pair(y[0], std::stoi(y.substr(2)));
    });
    // An even shuffle of forty entries leaves them in place once in 40! runs, so a match means
    // that there was no shuffle.
    EXPECT_NE(order, concatenated) << "the list was not shuffled";

    EXPECT_TRUE(Logged("[AvatarCatalogueClient] project Broken fetch failed: GET " + Data("missing.json")
                       + ": HTTP/1.1 404 Not Found"));
    // The count of projects includes the one whose list failed.
    EXPECT_TRUE(Logged("[AvatarCatalogueClient] loaded 40 avatars across 3 projects"));
    for (const auto& request : Server.Requests())
        EXPECT_EQ(request.Header("User-Agent"), "Mozilla/5.0 (compatible; QUAMEL-quest/1.0)");

    const auto requests = Server.Requests().size();
    const Client::Catalogue again = Await(Client::LoadAllAsync());
    // The same pointer and an unchanged number of requests show that the second load comes from
    // memory.
    EXPECT_EQ(again.get(), catalogue.get());
    EXPECT_EQ(Server.Requests().size(), requests);
}

TEST_F(AvatarCatalogueServerTest, ACatalogueWithoutProjectsFailsAndIsTriedAgainNextTime)
{
    Server.Reply("/data/projects.json", TestHttpReply::Text(200, "[]"));
    EXPECT_EQ(FailureOf(Client::LoadAllAsync()), "catalogue: projects.json had no entries");
    // Replaces the reply for the same path. The new message proves that the first failure was not
    // kept and that the client asked again.
    Server.Reply("/data/projects.json", TestHttpReply::Text(503, "busy"));
    EXPECT_EQ(FailureOf(Client::LoadAllAsync()), "GET " + Data("projects.json") + ": HTTP/1.1 503 Service Unavailable");

    // With a proper catalogue in place the next load succeeds, so only success is remembered.
    ServeCatalogue();
    EXPECT_EQ(Await(Client::LoadAllAsync())->size(), 40U);
}

TEST_F(AvatarCatalogueServerTest, ThumbnailsArriveAsClampedTexturesWithinTheirLimit)
{
    // Three by two pixels with four bytes each, all set to 200.
    const std::vector<std::uint8_t> pixels(3 * 2 * 4, 200);
    const auto png = engine::Image::EncodePng(3, 2, pixels);
    Server.Reply("/t/thumb.png", TestHttpReply::Text(200, std::string(png.begin(), png.end())));
    Server.Reply("/t/empty.png", TestHttpReply::Text(200, ""));
    Server.Reply("/t/garbage.png", TestHttpReply::Text(200, "not a picture"));
    // One byte more than an image may have. Sent in chunks, it does not announce its length, so
    // the client has to notice the limit while the data arrives.
    auto huge = TestHttpReply::Text(200, std::string(Client::MAX_IMAGE_BYTES + 1, 'x'));
    huge.Chunked = true;
    Server.Reply("/t/huge.png", huge);

    const auto texture = Await(Client::FetchImageAsync(Server.Url("/t/thumb.png")));
    EXPECT_EQ(texture->Width(), 3);
    EXPECT_EQ(texture->Height(), 2);
    // The texture has no mipmaps, and its clamped edges keep one side from bleeding into the other
    // when filtered.
    EXPECT_FALSE(texture->Mipmaps());
    EXPECT_EQ(texture->Wrap, engine::WrapMode::Clamp);
    EXPECT_EQ(texture->Filter, engine::FilterMode::Bilinear);

    EXPECT_EQ(FailureOf(Client::FetchImageBytesAsync(Server.Url("/t/empty.png"))),
              "GET image " + Server.Url("/t/empty.png") + ": empty");
    // The bytes arrive without trouble and fail only in decoding, so this goes through
    // FetchImageAsync and gets a message of a different form.
    EXPECT_EQ(FailureOf(Client::FetchImageAsync(Server.Url("/t/garbage.png"))),
              Server.Url("/t/garbage.png") + ": LoadImage failed");
    EXPECT_EQ(FailureOf(Client::FetchImageBytesAsync(Server.Url("/t/huge.png"))),
              "GET image " + Server.Url("/t/huge.png") + ": too large (more than 8388608 bytes)");
    // No reply was set for this path, and the server answers 404.
    EXPECT_EQ(FailureOf(Client::FetchImageBytesAsync(Server.Url("/t/missing.png"))),
              "GET image " + Server.Url("/t/missing.png") + ": HTTP/1.1 404 Not Found");
}

TEST_F(AvatarCatalogueServerTest, AModelDownloadReportsProgressAndStopsAtItsLimit)
{
    // Passed in place of the client's own maximum, so that the limit is tested with half a
    // mebibyte.
    constexpr std::int64_t Limit = 512 * 1024;
    // The four magic bytes of a GLB and filler up to exactly the limit. The download checks size
    // and magic but not the content, so this counts as a model.
    const std::string model = "glTF" + std::string(Limit - 4, '\x01');
    Server.Reply("/m/exact.vrm", TestHttpReply::Text(200, model));
    Server.Reply("/m/over.vrm", TestHttpReply::Text(200, model + "!"));
    // The same oversized body without an announced length. The plain reply can be refused with its
    // exact size of 524289 bytes, while this one is only known to be more than the limit.
    auto streamed = TestHttpReply::Text(200, model + "!");
    streamed.Chunked = true;
    Server.Reply("/m/streamed.vrm", streamed);
    // Eleven bytes with the right magic, one short of a GLB's 12-byte header, so size is the only
    // thing wrong with it.
    Server.Reply("/m/small.vrm", TestHttpReply::Text(200, "glTF1234567"));
    // Long enough to pass the size check, so that the magic is what fails.
    Server.Reply("/m/zip.vrm", TestHttpReply::Text(200, "PK\x03\x04 not a model at all"));

    std::vector<float> progress;
    const auto bytes = Await(Client::FetchAvatarBytesAsync(
        Server.Url("/m/exact.vrm"), [&](float fraction) { progress.push_back(fraction); }, Limit));
    // A body of exactly the limit is accepted.
    EXPECT_EQ(static_cast<std::int64_t>(bytes.size()), Limit);
    ASSERT_FALSE(progress.empty());
    // Progress may repeat a value but never goes back, and it ends at exactly 1.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), 1.0F);

    const auto failure = [&](std::string_view path) {
        // No progress callback is given here, so these downloads also show that it is optional.
        return FailureOf(Client::FetchAvatarBytesAsync(Server.Url(std::string(path)), nullptr, Limit));
    };
    EXPECT_EQ(failure("/m/over.vrm"),
              fmt::format("GET avatar {}: too large ({} bytes)", Server.Url("/m/over.vrm"), Limit + 1));
    EXPECT_EQ(failure("/m/streamed.vrm"),
              fmt::format("GET avatar {}: too large (more than {} bytes)", Server.Url("/m/streamed.vrm"), Limit));
    EXPECT_EQ(failure("/m/small.vrm"), "GET avatar " + Server.Url("/m/small.vrm") + ": too small (11 bytes)");
    EXPECT_EQ(failure("/m/zip.vrm"), "GET avatar " + Server.Url("/m/zip.vrm") + ": not a GLB (bad magic header)");
    // 100 * 1024 * 1024 bytes.
    EXPECT_EQ(Client::MAX_AVATAR_BYTES, 104857600);
}

TEST_F(AvatarCatalogueServerTest, NothingIsFetchedOffTheListRedirectsIncluded)
{
    // The right host and port with the wrong scheme.
    const std::string plain = "http://127.0.0.1:" + std::to_string(Server.Port()) + "/data/projects.json";
    // The same server under a name that is not on the list. Hosts are compared by name and not by
    // the address they lead to.
    const std::string otherHost = "https://localhost:" + std::to_string(Server.Port()) + "/data/projects.json";
    Server.Reply("/data/projects.json", TestHttpReply::Text(200, "[]"));
    Server.Reply("/hop/inside", TestHttpReply::Redirect("/data/projects.json"));
    Server.Reply("/hop/off-list", TestHttpReply::Redirect(otherHost));
    Server.Reply("/hop/downgrade", TestHttpReply::Redirect(plain, 301));
    Server.Reply("/hop/model", TestHttpReply::Redirect(otherHost));

    EXPECT_EQ(FailureOf(Client::FetchTextAsync(plain)), "requires https: " + plain);
    EXPECT_EQ(FailureOf(Client::FetchTextAsync(otherHost)), "host not allow-listed: localhost");
    // Both URLs were refused before any connection reached the server.
    EXPECT_TRUE(Server.Requests().empty());

    // A relative redirect stays on the allowed host and is followed, which makes two requests: the
    // hop and its target.
    EXPECT_EQ(Await(Client::FetchTextAsync(Server.Url("/hop/inside"))), "[]");
    EXPECT_EQ(Server.Requests().size(), 2U);

    // A redirect's target is checked like a first URL and fails with the same message, for text
    // and for model downloads.
    EXPECT_EQ(FailureOf(Client::FetchTextAsync(Server.Url("/hop/off-list"))), "host not allow-listed: localhost");
    EXPECT_EQ(FailureOf(Client::FetchTextAsync(Server.Url("/hop/downgrade"))), "requires https: " + plain);
    EXPECT_EQ(FailureOf(Client::FetchAvatarBytesAsync(Server.Url("/hop/model"))), "host not allow-listed: localhost");
    const auto requests = Server.Requests();
    // Two requests from the allowed redirect and one for each of the three refused hops.
    EXPECT_EQ(requests.size(), 5U);
    // Skips the first two requests, where the target was rightly fetched. After them it must not
    // appear again.
    EXPECT_TRUE(std::none_of(requests.begin() + 2, requests.end(),
                             [](const auto& request) { return request.Path == "/data/projects.json"; }));
}

} // namespace
