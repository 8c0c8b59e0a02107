// Construction, rate links, clearing and reading out of the model object.
#include "tqel.h"

#include <cstddef>

namespace {

// The trailing () zero-initialises the cells, so pointer tables start out null. A negative count
// is taken as 0, giving an empty array that delete[] still accepts.
template <typename T>
T* zeroed_table(long long cells) {
    return new T[static_cast<std::size_t>(cells > 0 ? cells : 0)]();
}

}  // namespace

tQEL::tQEL(int n_x_, int n_i_, int n_j_) : n_x(n_x_), n_i(n_i_), n_j(n_j_) {
    // sigma_t0 is never read with a fixed onset; it is given a value anyway so
    // that the object holds no indeterminate field.
    sigma_t0 = 0;
    tQEL_init(0);
}

tQEL::tQEL(int n_x_, int n_i_, int n_j_, double sigma_t0_)
    : n_x(n_x_), n_i(n_i_), n_j(n_j_), sigma_t0(sigma_t0_) {
    tQEL_init(sigma_t0_);
}

// Runs once per object, from a constructor: it overwrites the table pointers without freeing what
// they held.
void tQEL::tQEL_init(double sigma) {
    weight = 1;
    callback_mode = 10;
    depth = 0;
    // Only an exact 0 selects the fixed onset; every other deviation selects mode 2.
    t0_mode = (sigma == 0) ? 1 : 2;

    const long long nx = n_x, ni = n_i, nj = n_j;
    v_x_i = zeroed_table<double*>(nx * ni);
    reserved_x_i = zeroed_table<double>(nx * ni);
    reserved_x_j = zeroed_table<double>(nx * nj);
    reserved_i = zeroed_table<double>(ni);
    reserved_j = zeroed_table<double>(nj);
    // These index buffers hold n_x entries, which is why the inference operations reject an R and
    // stored distractors that together exceed n_x.
    subset_a = zeroed_table<int>(nx);
    subset_b = zeroed_table<int>(nx);
    others = zeroed_table<int>(nx);
    greek_d_v = zeroed_table<double>(nx);
    mask = zeroed_table<int>(nx);
    for (int i = 0; i < n_x; ++i) mask[i] = 1;
    d_v = zeroed_table<double>(nx);
    greek_dd_v_v = zeroed_table<double>(nx * nx);
    dd_v_v = zeroed_table<double>(nx * nx);
    greek_dd_v_t0 = zeroed_table<double>(nx);
    dd_v_t0 = zeroed_table<double>(nx);
}

// Frees the pointer table but not the rates it points to, which stay with whoever linked them.
tQEL::~tQEL() {
    delete[] v_x_i;
    delete[] reserved_x_i;
    delete[] reserved_x_j;
    delete[] reserved_i;
    delete[] reserved_j;
    delete[] others;
    delete[] subset_a;
    delete[] subset_b;
    delete[] greek_d_v;
    delete[] mask;
    delete[] d_v;
    delete[] greek_dd_v_v;
    delete[] dd_v_v;
    delete[] greek_dd_v_t0;
    delete[] dd_v_t0;
}

// Keeps the address, not the value, so the rate must outlive its use here and later changes to it
// are seen. With n_x = 4, x = 2 and i = 1 use cell 6.
void tQEL::link_v_x_i(int x, int i, double* p) { v_x_i[x + i * n_x] = p; }

double* tQEL::getlink_v_x_i(int x, int i) { return v_x_i[x + i * n_x]; }

double tQEL::get_v_x_i(int x, int i) { return *v_x_i[x + i * n_x]; }

void tQEL::set_callback_mode(int mode) { callback_mode = mode; }

// Must precede an accumulation, since late_onset_term adds to the onset derivatives already there.
void tQEL::zero_d_dd() {
    for (int i = 0; i < n_x; ++i) d_v[i] = 0;
    d_t0 = 0;
    dd_t0_t0 = 0;
    for (int i = 0; i < n_x; ++i) {
        // Clears the cells with row <= column only: for n_x = 3 these are 0, 3, 6, 4, 7 and 8.
        for (int j = i; j < n_x; ++j) dd_v_v[i + j * n_x] = 0;
        dd_v_t0[i] = 0;
    }
}

void tQEL::zero_greek() {
    greek_p = 0;
    if (n_x >= 1) {
        for (int i = 0; i < n_x; ++i) {
            greek_d_v[i] = 0;
            greek_dd_v_t0[i] = 0;
        }
        for (int c = 0; c < n_x * n_x; ++c) greek_dd_v_v[c] = 0;
    }
    greek_d_t0 = 0;
    greek_dd_t0_t0 = 0;
}

void tQEL::copy_gradient(double* dst) {
    for (int i = 0; i < n_x; ++i) dst[i] = d_v[i];
}

// Copies the full square, column by column, so dst needs n_x * n_x cells.
void tQEL::copy_hessian(double* dst) {
    for (int c = 0; c < n_x * n_x; ++c) dst[c] = dd_v_v[c];
}

void tQEL::copy_hessian_v_t0(double* dst) {
    for (int i = 0; i < n_x; ++i) dst[i] = dd_v_t0[i];
}

double tQEL::get_gradient_t0() { return d_t0; }

double tQEL::get_hessian_t0_t0() { return dd_t0_t0; }

void tQEL::set_derivative_set(tDerivativeSet set) { derivative_set = set; }

void tQEL::set_cancellation_limit(double limit) { cancellation_limit = limit; }
