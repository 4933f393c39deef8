# Every target installs what it needs first (scripts/install-deps is idempotent).
.PHONY: run test bench clean deps web test-web host-build test-host install

BUILD := build
# CI builds treat compiler warnings as errors.
CMAKE_FLAGS := -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEMBREL_WERROR=$(if $(filter true,$(CI)),ON,OFF)

deps:
	@scripts/install-deps

web: deps
	cd web && npm run build

# The host embeds web/dist, so the page is built first.
host-build: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) --parallel

run: web
	$(MAKE) host-build
	$(BUILD)/tembrel

# The program as a desktop application under PREFIX: bin/qrvl-tembrel, its
# desktop entry, icons and AppStream metainfo.
PREFIX ?= /usr/local
install: web
	$(MAKE) host-build
	cmake --install $(BUILD) --prefix $(PREFIX)

test-web: deps
	cd web && npm run typecheck
	cd web && npm run test:unit
	cd web && npm run build
	cd web && npm run test:e2e

test-host: host-build
	cd $(BUILD) && ctest --output-on-failure

# Page tests (which build the page), then the host and its tests.
test: test-web
	$(MAKE) test-host

# Benchmarks print each figure beside its reference; they never fail on a
# time. Each appends its rows to the file named by TEMBREL_BENCH_ROWS (made
# afresh here); one that cannot run says why, the rest go on (the leading
# "-"), and the report prints them all in one table.
bench: export TEMBREL_BENCH_ROWS = $(abspath $(BUILD))/bench-rows.jsonl
bench: web
	$(MAKE) host-build
	rm -f $(TEMBREL_BENCH_ROWS)
	-node bench/run-page.mjs
	-python3 bench/host_bench.py --probe $(BUILD)/tests/host/tembrel_probe --binary $(BUILD)/tembrel \
		--bare $(BUILD)/bench/host/bare_webview --file-manager $(BUILD)/tests/host/tembrel_fake_file_manager
	-python3 bench/host_hour_bench.py --probe $(BUILD)/tests/host/tembrel_probe --file-manager $(BUILD)/tests/host/tembrel_fake_file_manager
	-python3 bench/host_drop_bench.py --probe $(BUILD)/tests/host/tembrel_probe \
		--file-manager $(BUILD)/tests/host/tembrel_fake_file_manager --drag-source $(BUILD)/tests/host/tembrel_drag_source
	-python3 bench/host_record_bench.py --probe $(BUILD)/tests/host/tembrel_probe \
		--file-manager $(BUILD)/tests/host/tembrel_fake_file_manager
	-python3 bench/host_play_bench.py --probe $(BUILD)/tests/host/tembrel_probe \
		--file-manager $(BUILD)/tests/host/tembrel_fake_file_manager
	node bench/report.mjs

clean:
	rm -rf web/dist web/test-results $(BUILD)
