# make run   : a full automatic colour pass on the virtual board (QUELTA.OUT,
#              screenshots and the run report in the current directory)
# make test  : build everything and run the test suite
# make coverage : the fault campaign over every fault class and the whole pass;
#              writes docs/coverage.md and the report in coverage-report/
# make bench : build and run the benchmarks (host time of the board's hot
#              paths, then whole automatic colour passes row by row, without
#              and with every output on one processor, and with every output
#              on four)
# make lint  : clang-format and clang-tidy over the tree, as CI runs them
# make format: clang-format the tree in place
# make docs  : docs/faults.md and the README's generated parts (the programs'
#              help, the exit statuses) made anew from the programs' own tables,
#              and docs/report.png from the README's report example
PRESET ?= default
BUILD_DIR = $(if $(filter default,$(PRESET)),build,build-$(PRESET))
FUZZ_SECONDS ?= 600

.PHONY: deps build run test bench coverage docs lint format fuzz clean

deps:
	@bash scripts/deps.sh

build: deps
	@[ -f $(BUILD_DIR)/build.ninja ] || cmake --preset $(PRESET) >/dev/null
	@cmake --build --preset $(PRESET)

run: build
	@rm -rf snapshots screens.txt report
	./$(BUILD_DIR)/quelta_np --keys "F10 C X" --snapshots snapshots --text-dump screens.txt --report report
	@echo "---- QUELTA.OUT"; tr -d '\r' < QUELTA.OUT; echo
	@echo "---- $$(ls snapshots | wc -l) pictures in snapshots/, the text screens in screens.txt, the run report in report/index.html"

# The presets run two or three tests at a time (a 2-core machine); a larger
# machine runs one per processor.
NPROC := $(shell nproc 2>/dev/null || echo 2)
test: build
	@ctest --preset $(PRESET) $(if $(filter-out 1 2 3,$(NPROC)),-j $(NPROC))

coverage: build
	./$(BUILD_DIR)/quelta_campaign --rows all --classes all --report coverage-report --coverage docs/coverage.md > coverage-report.txt
	@grep -E '^[0-9]+ faults, ' coverage-report.txt; echo "---- docs/coverage.md, coverage-report/index.html"
lint: deps
	@[ -f $(BUILD_DIR)/build.ninja ] || cmake --preset $(PRESET) >/dev/null
	@bash scripts/lint.sh $(BUILD_DIR)

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

docs: build
	@./$(BUILD_DIR)/quelta_campaign --fault-doc > docs/faults.md
	@./$(BUILD_DIR)/quelta_campaign --readme README.md > README.md.new && mv README.md.new README.md
	@bash scripts/report_png.sh $(BUILD_DIR) docs/report.png
	@echo "---- docs/faults.md, README.md and docs/report.png made anew"
BENCH_RUNS ?= 5
bench: build
	@./$(BUILD_DIR)/bench/bench_board --benchmark_format=console
	@echo "---- whole automatic colour passes ($(BENCH_RUNS) runs, medians)"
	@./$(BUILD_DIR)/bench/pass_timer ./$(BUILD_DIR)/quelta_np $(BENCH_RUNS)
	@echo "---- the same with every output (snapshots, report, text dump)"
	@./$(BUILD_DIR)/bench/pass_timer ./$(BUILD_DIR)/quelta_np $(BENCH_RUNS) --snapshots snaps --report report --text-dump screens.txt
	@echo "---- the same on up to 4 processors (the pictures deflated beside the pass)"
	@out=$$(QUELTA_BENCH_CPUS=4 ./$(BUILD_DIR)/bench/pass_timer ./$(BUILD_DIR)/quelta_np $(BENCH_RUNS) --snapshots snaps --report report --text-dump screens.txt) && echo "$$out" | tail -n 1

# Each fuzz target for FUZZ_SECONDS (default 10 min) on all cores, under the
# sanitizers; what it finds is left in build-asan/test/fuzz/*_run/.
fuzz:
	@$(MAKE) --no-print-directory build PRESET=asan
	@for t in build-asan/test/fuzz/*_fuzz; do \
	  n=$$(basename $$t); mkdir -p build-asan/test/fuzz/$${n}_run/work; \
	  echo "---- $$n for $(FUZZ_SECONDS) s"; \
	  (cd build-asan/test/fuzz/$${n}_run && QUELTA_FUZZ_STATS=1 ../$$n -max_total_time=$(FUZZ_SECONDS) -timeout=60 \
	    -rss_limit_mb=2048 -jobs=$$(nproc) -workers=$$(nproc) work $(CURDIR)/test/fuzz/corpus/$$n) || exit 1; \
	done

clean:
	rm -rf build build-ci build-debug build-asan
