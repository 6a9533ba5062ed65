# The two commands of the README:
#   make run    builds the Windows programs and starts the mixer application (SonvistaFX.exe)
#               under Wine on simulated devices (SONVISTA_SIMULATE, default below); it ends
#               through "Exit Sonvista FX" in its tray menu
#   make test   builds every tree and runs every test
# Both install what is missing first.

# The devices `make run` simulates unless SONVISTA_SIMULATE is set.
run: export SONVISTA_SIMULATE ?= 5,3,28:1

PRESETS = host host-asan host-tsan win64 win32
BUILD_TARGETS = $(addprefix build-,$(PRESETS))
# make test builds these; the plain host tree only serves the benchmarks.
CMAKE_PRESETS_BUILT = host-asan host-tsan win64 win32

.PHONY: all deps test run build bench format clean $(BUILD_TARGETS)

all: build

deps:
	@tools/install-deps.sh

$(BUILD_TARGETS): build-%: deps
	@cmake --preset $* >/dev/null
	@cmake --build --preset $*

build: $(addprefix build-,$(CMAKE_PRESETS_BUILT))

test: build
	@tools/run-tests.sh host-asan host-tsan win64

run: build-win64
	@cmake/with-wine.sh $(CURDIR)/build/win64/wineprefix \
	    tools/run-mixer.sh $(CURDIR)/build/win64/wineprefix build/win64/mixer/app/SonvistaFX.exe

bench: build-host
	@for b in $$(find build/host -name "*_bench" -type f); do [ -x "$$b" ] && "$$b"; done; true

format:
	@clang-format -i $$(git ls-files '*.h' '*.cpp')

clean:
	rm -rf build
