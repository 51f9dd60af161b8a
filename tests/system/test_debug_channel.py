"""The debug command channel as an outside tool uses it: scenes, joining, renaming and the friends list."""

from harness import DebugChannel

BOOT_TIMEOUT = 60.0


def test_join_and_home_move_between_scenes(launch, standin):
    client = launch(instance="a")
    client.wait_for_log(r"\[Scene\] loaded Home", timeout=BOOT_TIMEOUT)
    channel = DebugChannel(client.instance_dir)

    mark = client.mark()
    [joined] = channel.send("join 123ABC")
    assert joined.text == f"join code=123ABC signaling={standin.url} → LoadScene(InRoom)"
    client.wait_for_log(r"\[Scene\] loaded InRoom", since=mark)

    mark = client.mark()
    [home] = channel.send("HOME")
    assert home.text == "home → LoadScene"
    client.wait_for_log(r"\[Scene\] loaded Home", since=mark)

    [unknown] = channel.send("fly me")
    assert unknown.text == "unknown cmd 'fly'"


def test_setname_renames_everywhere_and_social_lists_requests_and_friends(launch, standin):
    client = launch()
    client.wait_for_log(r"\[Scene\] loaded Home", timeout=BOOT_TIMEOUT)
    me = client.anon_id
    channel = DebugChannel(client.instance_dir)

    [renamed] = channel.send("setname  Ann  Lee ", until="setname")
    assert renamed.text == "setname → 'Ann  Lee' (local + server + room announce)"
    assert standin.call("GET", "/api/me/profile", anon_id=me)["display_name"] == "Ann  Lee"

    bee, cid = "b" * 32, "c" * 32
    standin.call("POST", "/api/me/profile", {"display_name": "Bee"}, anon_id=bee)
    standin.call("POST", "/api/me/profile", {"display_name": "Cid"}, anon_id=cid)
    standin.call("POST", "/api/friends/request", {"target_user_id": me, "target_display_name": "Ann"},
                 anon_id=bee, expect=201)
    standin.call("POST", "/api/friends/request", {"target_user_id": cid, "target_display_name": "Cid"},
                 anon_id=me, expect=201)
    standin.call("POST", f"/api/friends/{me}/accept", anon_id=cid)

    [listing] = channel.send("social", until="social")
    assert listing.text == "social: pending_in=1 [0]Bee | friends=1 [0]Cid(online)"

    [out_of_range] = channel.send("social ACCEPT 3", until="social")
    assert out_of_range.text == "social accept: idx out of range (1 pending)"
