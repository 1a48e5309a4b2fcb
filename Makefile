# Two entry points: `make run` and `make test`. Both install what is missing
# (Debian packages), configure, and build first.

# Debian packages the build and the tests need.
PACKAGES := cmake ninja-build g++ pkg-config python3 gettext \
            libgtest-dev libgmock-dev libisal-dev libcli11-dev nlohmann-json3-dev zlib1g-dev \
            qt6-base-dev qt6-translations-l10n libxcb1-dev fonts-liberation \
            xvfb xauth openbox x11-utils xcompmgr xdotool dbus-x11 at-spi2-core python3-pyatspi \
            clang-14 libclang-rt-14-dev \
            g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev nasm googletest \
            wine wine64 librsvg2-bin fp-utils nsis osslsigncode openssl dpkg-dev lintian strace zsh bash-completion

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
JOBS ?= $(shell nproc)
ARGS ?=

.PHONY: all deps configure build build-sanitize build-nogui build-windows run test test-default test-sanitize \
        test-nogui test-windows package test-package clean

all: build

deps:
	@missing=""; \
	for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' "$$p" 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq --no-install-recommends $$missing; \
	fi

build/default/build.ninja: CMakeLists.txt CMakePresets.json | deps
	cmake --preset default

build/sanitize/build.ninja: CMakeLists.txt CMakePresets.json | deps
	cmake --preset sanitize

build/nogui/build.ninja: CMakeLists.txt CMakePresets.json | deps
	cmake --preset nogui

# Configuring the Windows build also builds ISA-L for it, from Debian's source package.
build/windows/build.ninja: CMakeLists.txt CMakePresets.json | deps
	cmake --preset windows

configure: deps build/default/build.ninja

build: deps build/default/build.ninja
	cmake --build --preset default -j $(JOBS)

build-sanitize: deps build/sanitize/build.ninja
	cmake --build --preset sanitize -j $(JOBS)

# The engine, the terminal tool and their tests without the desktop program,
# as on a machine without Qt: built and tested every time, so it stays true.
build-nogui: deps build/nogui/build.ninja
	cmake --build --preset nogui -j $(JOBS)

# The engine, brolo-cli.exe and their tests for Windows (mingw-w64), run under Wine.
build-windows: deps build/windows/build.ninja
	cmake --build --preset windows -j $(JOBS)

# `make run ARGS=FILE` cuts or joins FILE, as a file manager would start it.
run: build
	./build/default/src/app/brolo $(ARGS)

# The fuzz targets are built here only: outside the default target, they do
# not compile the engine again with clang after every edit.
test-default: build
	cmake --build --preset default -j $(JOBS) --target fuzz_targets
	ctest --preset default -j $(JOBS)

test-sanitize: build-sanitize
	ctest --preset sanitize -j $(JOBS)

test-nogui: build-nogui
	ctest --preset nogui -j $(JOBS)

# On a virtual display: brolo.exe's tests drive its window.
test-windows: build-windows
	xvfb-run -a -s "-screen 0 1280x1024x24" ctest --preset windows -j $(JOBS)

# build/package: brolo_VERSION_amd64.deb (the whole program) and
# brolo-VERSION-windows-x64.zip (brolo.exe, its help files, brolo-cli.exe, a README)
# and brolo-VERSION-setup.exe, the Windows installer. With SIGN_CERT and
# SIGN_KEY (a code-signing certificate and its key; SIGN_PASS for a key with a
# password) the Windows programs, the uninstaller and the setup program are signed.
package: build build-windows
	rm -rf build/package build/windows/brolo-*-setup.exe
	@[ -n "$$SIGN_CERT$$SIGN_KEY" ] || \
	  echo "The Windows programs will not be signed: give SIGN_CERT and SIGN_KEY to sign them."
	cpack --config build/default/CPackConfig.cmake -B build/package
	cpack --config build/windows/CPackConfig.cmake -B build/package
	rm -rf build/package/_CPack_Packages
	cmake --build --preset windows --target brolo_setup
	cp build/windows/brolo-*-setup.exe build/package/

# The packages unpacked and their programs run; lintian on the .deb; the
# setup program installed and removed under Wine (in a fresh prefix of its
# own, on a virtual display for brolo.exe's box and the setup's pages). The
# Windows files are signed with a certificate made for the run and checked
# against it.
TEST_SIGNING := $(CURDIR)/build/test-signing
test-package: build build-windows
	sh tests/package/make-certificate.sh $(TEST_SIGNING)
	SIGN_CERT=$(TEST_SIGNING)/cert.pem SIGN_KEY=$(TEST_SIGNING)/key.pem $(MAKE) package
	BROLO_SIGNED_BY=$(TEST_SIGNING)/cert.pem WINEPREFIX=$(CURDIR)/build/windows/wine-prefix WINEDEBUG=-all \
	  python3 tests/package/test_package.py build/package
	BROLO_SIGNED_BY=$(TEST_SIGNING)/cert.pem xvfb-run -a -s "-screen 0 1280x1024x24" \
	  python3 tests/package/test_installer.py build/package

# The sanitizer run is part of every test run: memory faults in file code are
# exactly the kind that pass a plain run. So are the Windows build under Wine
# and the packages, which a change on Linux can break unseen.
test: test-default test-sanitize test-nogui test-windows test-package

clean:
	rm -rf build
