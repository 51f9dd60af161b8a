"""The user's own avatar at Home: it stands where the user stands and shows in the mirror, never in the direct view."""

import pytest

from harness import DebugChannel, wait_until
from test_screenshots import keep_picture, png_pixels

BOOT_TIMEOUT = 60.0
FACING_MIRROR = r"\[HomeBackdropWorld\] recentred view to face mirror"


def violet(pixel):
    """The robot's accent colour: its hips, shoulders, hands and feet."""
    r, g, b = pixel
    return b > 150 and 70 < r < 160 and g < 110 and b > r + 60


WORN = r"\[LocalAvatarMirror\] swapped to VRM with \d+ renderer"
PLACEHOLDER = r"\[LocalAvatarMirror\] spawned avatar with \d+ renderer"


def screenshot_facing_the_mirror(launch, name, env, worn=WORN):
    client = launch(env={"DISPLAY": None, **env})
    client.wait_for_log(worn, timeout=BOOT_TIMEOUT)
    client.wait_for_log(FACING_MIRROR, timeout=BOOT_TIMEOUT)
    channel = DebugChannel(client.instance_dir)
    channel.send(f"screenshot {name}")
    shot = client.instance_dir / f"{name}.png"
    wait_until(shot.exists, BOOT_TIMEOUT, "the screenshot")
    client.wait_for_log(rf"\[ScreenshotRequestHandler\] wrote .*{name}\.png")
    keep_picture(shot, f"{name}.png")
    return client, png_pixels(shot)


def mirror_box(width, height):
    """Where Home's mirror is in a view that faces it: the middle fifth across, from a third down nearly to the
    bottom. Left, right, top and bottom; rows run from the top."""
    return width * 2 // 5, width * 3 // 5, height // 3, height * 19 // 20


def test_the_robot_shows_in_the_mirror_and_not_in_the_direct_view(launch):
    client, (width, height, rows) = screenshot_facing_the_mirror(
        launch, "home-mirror-robot", {"QUAMEL_AVATAR_PATH": "/no/such/avatar.vrm"}
    )
    left, right, top, bottom = mirror_box(width, height)
    inside = outside = 0
    for y in range(0, height, 2):
        for x in range(0, width, 2):
            if violet(rows[y][x * 4 : x * 4 + 3]):
                if left <= x < right and top <= y < bottom:
                    inside += 1
                else:
                    outside += 1
    assert inside > 100, "the mirror does not show the user's avatar"
    assert outside == 0, "the avatar shows outside the mirror"
    assert any("[AvatarLoader] LoadFromPath: missing file '/no/such/avatar.vrm'" in line for line in client.lines)


def test_the_bundled_avatar_replaces_the_robot_in_the_mirror_alone(launch):
    robot_client, (width, height, robot) = screenshot_facing_the_mirror(
        launch, "home-mirror-placeholder", {"QUAMEL_AVATAR_DEFAULT": "robot"}, PLACEHOLDER
    )
    robot_client.stop()
    client, (_, _, worn) = screenshot_facing_the_mirror(launch, "home-mirror-bundled", {})
    assert any("[LocalAvatarMirror] empty library; bundled ReziZizor fallback: file://" in line for line in client.lines)
    if not any("[AvatarLoader] VRM loaded: name=" in line for line in client.lines):
        pytest.skip("this build imports no VRM yet: the bundled avatar is worn as the robot")
    left, right, top, bottom = mirror_box(width, height)
    changed_inside = changed_outside = 0
    for y in range(0, height, 2):
        for x in range(0, width, 2):
            a, b = worn[y][x * 4 : x * 4 + 3], robot[y][x * 4 : x * 4 + 3]
            if sum(abs(p - q) for p, q in zip(a, b)) > 60:
                if left <= x < right and top <= y < bottom:
                    changed_inside += 1
                else:
                    changed_outside += 1
    assert changed_inside > 200, "the mirror shows the same robot"
    assert changed_outside < 20, "the avatar changes the direct view"
