# Every target installs what it needs first (scripts/install-deps is idempotent).
.PHONY: run test bench clean deps web test-web

deps:
	@scripts/install-deps

web: deps
	cd web && npm run build

# Until the desktop host exists, the editor runs as a page on localhost.
run: web
	@echo "QRVL Tembrel: open http://127.0.0.1:4173/"
	cd web && npm run serve

test-web: deps
	cd web && npm run typecheck
	cd web && npm run test:unit
	cd web && npm run build
	cd web && npm run test:e2e

test: test-web

bench: deps
	@echo "No benchmarks yet."

clean:
	rm -rf web/dist web/test-results build
