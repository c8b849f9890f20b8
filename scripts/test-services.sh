# Sourced by scripts/test.sh: services the tests talk to (a virtual X server for the
# program's own start, a sound server with a null sink for the cues).
start_test_services() {
  :
}
