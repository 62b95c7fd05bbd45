# make run   : a full automatic colour pass on the virtual board (QUELTA.OUT and
#              screenshots in the current directory)
# make test  : build everything and run the test suite
PRESET ?= default
BUILD_DIR = $(if $(filter ci,$(PRESET)),build-ci,$(if $(filter debug,$(PRESET)),build-debug,build))

.PHONY: deps build run test clean

deps:
	@bash scripts/deps.sh

build: deps
	@[ -f $(BUILD_DIR)/build.ninja ] || cmake --preset $(PRESET) >/dev/null
	@cmake --build --preset $(PRESET)

run: build
	@rm -rf snapshots screens.txt
	./$(BUILD_DIR)/quelta_np --keys "F10 C X" --snapshots snapshots --text-dump screens.txt
	@echo "---- QUELTA.OUT"; tr -d '\r' < QUELTA.OUT; echo
	@echo "---- $$(ls snapshots | wc -l) pictures in snapshots/, the text screens in screens.txt"

test: build
	@ctest --preset $(PRESET)

clean:
	rm -rf build build-ci build-debug
