# Sourced by the scripts that build: fixtures and game data are made once per
# machine for the same inputs, and each build folder that needs them copies
# them (tools/shared-fixture.sh). Needs $top and $orvane_cache (tools/cache.sh).

# What every generator may read besides its own command: each file of the
# clone that is not compiled into a program (data, scripts, seeds, the
# runners), and the installed packages (Wine, Mesa, the tools that make
# fixtures). A file listed but gone leaves its line out, never the key.
# Left out: what only starts the commands and what only people read (the
# test and play commands, the order of the test programs, the README), which
# no generator and no test program reads: a change there made every fixture
# again on every machine.
not_read_by_tests=(.ci/run README.md tools/test.sh tools/play.sh tools/test-costs.sh tests/test-costs.txt)
inputs_key() {
  (
    cd "$top" || exit 1
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
      git ls-files -z --cached --others --exclude-standard
    else
      find . -path ./.git -prune -o -path "./build*" -prune -o -type f -printf '%P\0'
    fi | grep -z -v -E '\.(cpp|h|c)$' | grep -z -v -x -F -f <(printf '%s\n' "${not_read_by_tests[@]}") |
      LC_ALL=C sort -z | xargs -0 sha256sum 2>/dev/null || true
    dpkg-query -W 2>/dev/null
  ) | sha256sum | cut -c 1-32
}

# Points the build rules at the per-machine folder of made fixtures; what no
# run used for a week goes.
fixture_cache_env() {
  ORVANE_INPUTS_KEY=$(inputs_key)
  export ORVANE_INPUTS_KEY
  export ORVANE_FIXTURES=$orvane_cache/fixtures
  mkdir -p "$ORVANE_FIXTURES"
  find "$ORVANE_FIXTURES" -mindepth 1 -maxdepth 1 -mtime +7 -exec rm -rf {} +
}
