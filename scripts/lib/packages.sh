# Installs the Debian packages named as arguments that are not yet installed:
# with apt-get when running as root, otherwise prints the exact command and
# stops the calling script.
ensure_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing: ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq
        apt-get install -y -qq --no-install-recommends "${missing[@]}"
    else
        echo "Missing packages: ${missing[*]}" >&2
        echo "Install them with:" >&2
        echo "  sudo apt-get update && sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
        exit 1
    fi
}

# What building the Octave plug-ins needs.
QEL_PLUGIN_PACKAGES=(cmake ninja-build g++ octave liboctave-dev)
# What the C++ tests add: GoogleTest, and MPFR for the high-precision
# references; octave-parallel: the README spreads fits over its parcellfun,
# and a test runs that.
QEL_TEST_PACKAGES=(libgtest-dev libmpfr-dev octave-parallel)
# What the figures need in Octave on a machine without a display: gnuplot
# and a font with the Greek letters and subscripts of the figures' text.
# The tests draw figures too.
QEL_FIGURE_PACKAGES=(gnuplot-nox fonts-freefont-otf)
QEL_TEST_PACKAGES+=("${QEL_FIGURE_PACKAGES[@]}")
# What the benchmarks add: Google Benchmark.
QEL_BENCH_PACKAGES=(libbenchmark-dev)
# The Python package (built and tested with the tests): the interpreter and
# its headers, virtual environments, the build backend, and the modules the
# package and its tests use.
QEL_TEST_PACKAGES+=(python3 python3-dev python3-venv python3-setuptools python3-wheel
                    python3-pybind11 pybind11-dev python3-numpy python3-scipy python3-pandas
                    python3-matplotlib python3-pytest)
# Spreading a study over other processes and machines: Dask's distributed
# scheduler, and mpi4py with an MPI runtime for an MPI pool; the tests run
# a study on each.
QEL_TEST_PACKAGES+=(python3-distributed python3-mpi4py openmpi-bin)
# The R package (built, tested and checked with the tests): R with its
# headers and build tools, Rcpp, and what the package's tests use.
QEL_R_PACKAGES=(r-base-dev r-cran-rcpp r-cran-testthat r-cran-jsonlite)
QEL_TEST_PACKAGES+=("${QEL_R_PACKAGES[@]}")
# What the fuzzing stage adds: clang with libFuzzer and the sanitizer runtimes.
QEL_FUZZ_PACKAGES=(clang libclang-rt-14-dev)
