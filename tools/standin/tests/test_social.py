import pytest

from standin_client import Caller, FakeClock, run_async, standin, users


def ids(items: list[dict], key: str = "id") -> list[str]:
    return [item[key] for item in items]


@run_async
async def test_request_then_accept_makes_friends_both_ways_until_unfriended():
    async with standin() as client:
        ann, bob = await users(client, "Ann", "Bob")

        assert (await ann.request_friend(bob))["status"] == "requested"
        [outgoing] = await ann.pending()
        [incoming] = await bob.pending()
        assert outgoing["id"] == "bob" and outgoing["display_name"] == "Bob" and outgoing["requested_by_me"] is True
        assert incoming["id"] == "ann" and incoming["display_name"] == "Ann" and incoming["requested_by_me"] is False
        assert incoming["created_at"].endswith("Z")
        assert await ann.friends() == [] and await bob.friends() == []

        await bob.call("POST", "/api/friends/ann/accept")
        assert ids(await ann.friends()) == ["bob"] and ids(await bob.friends()) == ["ann"]
        assert await ann.pending() == [] and await bob.pending() == []
        listed = await client.get("/api/friends", headers={"X-QUAMEL-Anon-Id": "ann"})
        assert (await listed.json())["count"] == 1

        await ann.call("DELETE", "/api/friends/bob")
        assert await ann.friends() == [] and await bob.friends() == []


@pytest.mark.parametrize("dropper", ["receiver declines", "sender withdraws"])
@run_async
async def test_dropping_a_request_removes_it_for_both(dropper):
    async with standin() as client:
        ann, bob = await users(client, "Ann", "Bob")
        await ann.request_friend(bob)
        acting, other = (bob, ann) if dropper == "receiver declines" else (ann, bob)

        await acting.call("DELETE", f"/api/friends/{other.id}/request")
        assert await ann.pending() == [] and await bob.pending() == []
        await acting.call("DELETE", f"/api/friends/{other.id}/request", expect=404)
        await bob.call("POST", "/api/friends/ann/accept", expect=404)


@run_async
async def test_crossed_requests_make_friends():
    async with standin() as client:
        ann, bob = await users(client, "Ann", "Bob")
        await ann.request_friend(bob)
        assert (await bob.request_friend(ann, expect=200))["status"] == "accepted"
        assert ids(await ann.friends()) == ["bob"] and await bob.pending() == []


REFUSALS = [
    ("request to oneself", "POST", "/api/friends/request", {"target_user_id": "ann"}, 400),
    ("request without a target", "POST", "/api/friends/request", {}, 400),
    ("request to an unknown user", "POST", "/api/friends/request", {"target_user_id": "nobody"}, 404),
    ("request twice is still one request", "POST", "/api/friends/request", {"target_user_id": "bob"}, 201),
    ("accepting one's own request", "POST", "/api/friends/bob/accept", None, 404),
    ("accepting an unknown user", "POST", "/api/friends/nobody/accept", None, 404),
    ("declining an unknown user", "DELETE", "/api/friends/nobody/request", None, 404),
    ("unfriending a non-friend", "DELETE", "/api/friends/bob", None, 404),
    ("unfriending an unknown user", "DELETE", "/api/friends/nobody", None, 404),
    ("blocking an unknown user", "POST", "/api/blocks/nobody", None, 404),
    ("blocking oneself", "POST", "/api/blocks/ann", None, 400),
    ("unblocking someone not blocked", "DELETE", "/api/blocks/bob", None, 404),
]


@pytest.mark.parametrize("case, method, path, body, status", REFUSALS, ids=[row[0] for row in REFUSALS])
@run_async
async def test_refused_operations_change_nothing(case, method, path, body, status):
    async with standin() as client:
        ann, bob = await users(client, "Ann", "Bob")
        await ann.request_friend(bob)

        reply = await ann.call(method, path, expect=status, json=body)
        if status >= 400:
            assert set(reply) == {"error", "message"}
        assert ids(await bob.pending()) == ["ann"] and await ann.friends() == []


@run_async
async def test_block_ends_friendship_and_requests_and_refuses_new_ones_until_unblocked():
    async with standin() as client:
        ann, bob, cat = await users(client, "Ann", "Bob", "Cat")
        await ann.request_friend(bob)
        await bob.call("POST", "/api/friends/ann/accept")
        await cat.request_friend(ann)

        await ann.call("POST", "/api/blocks/bob")
        await ann.call("POST", "/api/blocks/cat")
        assert await ann.friends() == [] and await bob.friends() == []
        assert await ann.pending() == [] and await cat.pending() == []
        await bob.request_friend(ann, expect=403)
        await ann.request_friend(bob, expect=403)
        await bob.call("POST", "/api/blocks/ann")  # blocking back is allowed

        await ann.call("DELETE", "/api/blocks/bob")
        await ann.request_friend(bob, expect=403)  # Bob's own block still stands
        await bob.call("DELETE", "/api/blocks/ann")
        await ann.request_friend(bob)


@run_async
async def test_presence_follows_calls_and_joins():
    clock = FakeClock()
    async with standin(clock) as client:
        ann, bob, cat = await users(client, "Ann", "Bob", "Cat")
        await ann.request_friend(bob)
        await bob.call("POST", "/api/friends/ann/accept")
        await bob.call("POST", "/api/rooms/join", json={"room_code": "123456"})

        [friend] = await ann.friends()
        assert friend["is_online"] is True and friend["current_room_code"] == "123456"

        clock.advance(59.9)
        [friend] = await ann.friends()
        assert friend["is_online"] is True
        clock.advance(0.1)
        [friend] = await ann.friends()
        assert friend["is_online"] is False and friend["current_room_code"] == ""
        assert friend["last_seen_at"].endswith("Z")

        await bob.hello()
        batch = await ann.call(
            "POST", "/api/friends/presence/batch", json={"user_ids": ["bob", "cat", "nobody", "bob"]}
        )
        [presence] = batch["items"]  # Cat is no friend of Ann's, and nobody is nobody
        assert presence["user_id"] == "bob" and presence["is_online"] is True
        assert presence["current_room_code"] == "123456"
        assert presence["last_seen_at"] > friend["last_seen_at"]


@run_async
async def test_friend_without_a_name_is_listed_with_a_placeholder():
    async with standin() as client:
        [ann] = await users(client, "Ann")
        quiet = Caller(client, "q1w2e3")
        await quiet.hello()
        await quiet.request_friend(ann)
        [incoming] = await ann.pending()
        assert incoming["display_name"] == "Player-Q1W2"
