BOOT_TIMEOUT = 60.0  # a sanitizer build takes its time over the first scene
FORWARDED_HOME_LINE = r"^\d\d:\d\d:\d\d\.\d{3} I \[Scene\] loaded Home$"


def test_boots_into_home_forwards_its_log_and_stops_on_sigint(launch, standin):
    client = launch()

    client.wait_for_log(r"\[Scene\] loaded Home", timeout=BOOT_TIMEOUT)
    standin.wait_for_logs(client.anon_id, FORWARDED_HOME_LINE)

    client.stop(expect_code=0)
