import hashlib

import aiohttp
import pytest

from standin_client import call, run_async, standin

PACKAGE = bytes(range(256)) * 1000


@run_async
async def test_a_served_package_downloads_whole_with_its_length_and_checksum():
    async with standin() as client:
        await call(client, "GET", "/download/quamel.apk", 404)

        served = (await call(client, "POST", "/_standin/package", data=PACKAGE))["package"]
        assert served == {"size": len(PACKAGE), "sha256": hashlib.sha256(PACKAGE).hexdigest(), "cut_after": None}
        assert (await call(client, "GET", "/_standin/state"))["package"] == served

        response = await client.get("/download/quamel.apk")
        assert response.status == 200 and response.headers["Content-Length"] == str(len(PACKAGE))
        assert response.content_type == "application/vnd.android.package-archive"
        assert await response.read() == PACKAGE

        await call(client, "DELETE", "/_standin/package")
        await call(client, "GET", "/download/quamel.apk", 404)


@run_async
async def test_a_cut_package_promises_everything_and_delivers_only_the_start():
    async with standin() as client:
        await call(client, "POST", "/_standin/package?cut_after=1000", data=PACKAGE)
        response = await client.get("/download/quamel.apk")
        assert response.headers["Content-Length"] == str(len(PACKAGE))
        received = b""
        with pytest.raises(aiohttp.ClientPayloadError):
            async for chunk in response.content.iter_any():
                received += chunk
        assert received == PACKAGE[:1000]

        # The stand-in keeps serving after a cut.
        await call(client, "POST", "/_standin/package", data=b"small")
        assert await (await client.get("/download/quamel.apk")).read() == b"small"


@pytest.mark.parametrize("cut", ["-1", "abc", str(len(PACKAGE)), "999999999"])
@run_async
async def test_a_cut_must_fall_inside_the_package(cut):
    async with standin() as client:
        reply = await call(client, "POST", f"/_standin/package?cut_after={cut}", 400, data=PACKAGE)
        assert reply["error"] == "package.bad_cut"
        assert (await call(client, "GET", "/_standin/state"))["package"] is None


@run_async
async def test_reset_forgets_the_package_and_a_fault_can_cover_the_download():
    async with standin() as client:
        await call(client, "POST", "/_standin/package", data=PACKAGE)
        await call(client, "POST", "/_standin/fault", json={"status": 500, "path_prefix": "/download/quamel.apk"})
        await call(client, "GET", "/download/quamel.apk", 500)
        await call(client, "POST", "/_standin/reset")
        await call(client, "GET", "/download/quamel.apk", 404)
