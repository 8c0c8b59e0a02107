// The model object of the race model of visual encoding into a short-term
// store of random capacity.
//
// Every display element x races with an exponential finishing time of rate
// v(x); processing starts at the onset (fixed at 0, or normal with deviation
// sigma_t0) and lasts until the end of the exposure tau. Elements enter the
// store in the order in which they finish until the store is full; the
// capacity C is random with cumulative distribution K[k] = P(C <= k).
//
// One tQEL holds the links to the caller's rates, the onset model, the scratch
// state of the subset enumerations, the accumulators of one probability with
// its derivatives ("greek") and the result buffers that the copy and get
// operations read. It knows nothing of any host.
#ifndef QEL_CORE_TQEL_H
#define QEL_CORE_TQEL_H

// Enumerates every subset of a given size of a list of element indices and
// hands each one to the virtual callback.
class tPowerSet {
public:
    // Calls callback(out, k) once for every k-element subset of list[0 .. n-1],
    // in lexicographic order of the list positions; out[k-1] receives the
    // element at the smallest position, out[0] the one at the largest.
    // k = 0 gives one callback with the empty subset, k > n none, a negative k
    // one callback with that negative size.
    void sweepcore(int* list, int n, int* out, int k);
    void recur(int* list, int n, int pos, int* out, int k);

    virtual void callback(int* subset, int size) = 0;

protected:
    ~tPowerSet() = default;
};

class tQEL : private tPowerSet {
public:
    // Every scalar starts at 0 so that no field is ever indeterminate; each
    // operation still assigns every field it reads before reading it.

    // ---- sizes --------------------------------------------------------------
    int n_x;                  // number of display elements
    int n_i;                  // categorisations per element (the gateways pass 1)
    int n_j;                  // third size; sizes only reserved_x_j and reserved_j

    // ---- rate links -----------------------------------------------------------
    double** v_x_i;           // links to the caller's rates, cell (x, i) at x + i*n_x
    double* reserved_x_i;     // n_x*n_i cells, allocated zero-filled, otherwise unused
    double* reserved_x_j;     // n_x*n_j cells, as reserved_x_i
    double* reserved_i;       // n_i cells, as reserved_x_i
    double* reserved_j;       // n_j cells, as reserved_x_i

    // ---- onset model ------------------------------------------------------------
    int t0_mode = 0;              // 1: onset fixed at 0; 2: onset normal, mean 0, sd sigma_t0
    double sigma_t0 = 0;          // standard deviation of the onset

    // ---- scratch state of the enumerations ----------------------------------------
    int callback_mode = 0;        // which callback routine callback() runs; 10 = none
    int depth = 0;                // nesting level of enumerations started from callbacks
    double nu_a = 0;              // rate-sum slot; its meaning belongs to the operation
    double nu_b = 0;              // rate-sum slot: sum over the current outer subset
    double nu_c = 0;              // rate-sum slot: sum over the current inner subset
    double tau = 0;               // processing time handed to the kernels
    double nu_d = 0;              // rate-sum slot of the partial-report and inference operations
    double nu_e = 0;              // rate-sum slot of the partial-report and inference operations

    // ---- accumulators and result buffers ----------------------------------------------
    double greek_p = 0;           // accumulated probability
    double* greek_d_v;        // n_x: accumulated d/dv
    double weight = 0;            // factor applied to every kernel contribution
    int* subset_a;            // n_x: output buffer of an operation's own enumeration
    int* subset_b;            // n_x: nested output buffer, fixed prefix, or flag array
    int* others;              // n_x: elements without one fixed element, or nested buffer
    int* mask;                // n_x: 1 for every rate in the rate sum handed to a kernel
    double* d_v;              // n_x: result gradient with respect to each rate
    double* greek_dd_v_v;     // n_x*n_x: accumulated d2/dv dv, cell (i, j) at i + j*n_x, i <= j
    double* dd_v_v;           // n_x*n_x: result Hessian rate x rate, upper triangle only
    double d_t0 = 0;              // result d/dt0 (a shift of the start of processing)
    double dd_t0_t0 = 0;          // result d2/dt0^2
    double greek_d_t0 = 0;        // accumulated d/dt0
    double greek_dd_t0_t0 = 0;    // accumulated d2/dt0^2
    double* greek_dd_v_t0;    // n_x: accumulated d2/dv dt0
    double* dd_v_t0;          // n_x: result mixed derivatives rate x onset

    // ---- construction and access (model_object.cpp) ------------------------------------
    tQEL(int n_x, int n_i, int n_j);
    tQEL(int n_x, int n_i, int n_j, double sigma_t0);
    ~tQEL();
    tQEL(const tQEL&) = delete;
    tQEL& operator=(const tQEL&) = delete;

    void tQEL_init(double sigma);
    void link_v_x_i(int x, int i, double* p);
    double* getlink_v_x_i(int x, int i);
    double get_v_x_i(int x, int i);
    void set_callback_mode(int mode);
    void zero_d_dd();
    void zero_greek();
    void copy_gradient(double* dst);
    void copy_hessian(double* dst);
    void copy_hessian_v_t0(double* dst);
    double get_gradient_t0();
    double get_hessian_t0_t0();

    // ---- enumeration and dispatch (power_set.cpp, callback_dispatch.cpp) -----------------
    using tPowerSet::sweepcore;
    using tPowerSet::recur;
    void callback(int* subset, int size) override;

    // ---- set-sum kernels (setsum_kernels.cpp) ----------------------------------------------
    // s*K1(nu): expected integral over the processing time of exp(-nu*u) du.
    void setsum_core(int size, double nu);
    // s*K2(nu): probability that processing has started by tau and no member
    // of the pool has finished by then.
    void setsum_core2(int size, double nu);

    // ---- capacity-slice folds (capacity_slices.cpp) -------------------------------------------
    double outer_accu();
    double outer_accu_x(int x);

    // ---- single-element encoding (encoding_probability.cpp) -------------------------------------
    double prob_x_tau_I(int x, double tau, double* K);
    void callback_prob_x(int* subset, int size);

    // ---- whole report (whole_report.cpp) ----------------------------------------------------------
    double prob_WR_tau_I(int* R, int nR, double tau, double* K);
    void callback_prob_WRp1(int* subset, int size);
    void callback_prob_WRp2(int* subset, int size);

    // ---- partial report, joint not-filled term (partial_report.cpp) ----------------------------------
    double prob_PR_tau_I_f1xf2(int* R, int nR, int* T, int nT, int* D, int nD,
                               double tau, double* K);
    void callback_prob_PRf1xf2(int* values, int count);
    void callback_prob_PRp2(int* values, int count);
    void callback_prob_PRp3(int* values, int count);

    // ---- partial report, factorised not-filled term (partial_report_general.cpp) ------------------------
    double prob_PR_tau_I(int* R, int nR, int* T, int nT, int* D, int nD,
                         double tau, double* K);
    void callback_prob_PRf1(int* values, int count);
    void callback_prob_PRf2(int* values, int count);

    // ---- inference over distractor sets (inference_distractor_sets.cpp) --------------------------------
    double infer_XR_ddist(int* R, int nR, int* T, int nT, int* D, int nD,
                          double tau, double* K, int nDenc,
                          double* p_notfull, double* p_full);
    void callback_infer_XR_ddistp1(int* subset, int count);
    void callback_infer_XR_ddistp2(int* subset, int count);

    // ---- inference with distractor encoding (inference_distractor_encoding.cpp) ---------------------------
    double infer_XR_dpenc_xd(int* R, int nR, int* T, int nT, int* D, int nD,
                             double tau, double* K, int nDenc, int xd,
                             double* p_notfull, double* p_full);
    void callback_infer_XR_dpencp0(int* subset, int count);
    void callback_infer_XR_dpencp1(int* subset, int count);

    // ---- onset-time distribution functions (onset_functions.cpp) ---------------------------------------------
    double F_yes_x_tau(int x, double tau);
    double F_no_x_tau(int x, double tau);
    double F_yes_nu_tau(double nu, double tau);
    double F_no_nu_tau(double nu, double tau);

    // ---- Monte-Carlo sampling (sampling.cpp) -------------------------------------------------------------------
    double samp_t_x_i(int x, int i);
    int samp_vstm_K_tau(int K, double tau, int* order);

    // ==== fast paths (fast_probabilities.cpp, fast_inference.cpp) ===============================
    // The operations behind the plug-ins, computing exactly what the operations above compute
    // (same return values, error codes and early returns, same result buffers, same state left:
    // depth 0, mask all 1) while evaluating each distinct rate sum of their two-level sums
    // once, with the sign and capacity weight of every term that shares it summed beforehand.
    // Lists the model does not describe (repeated indices, overlapping lists, indices off the
    // display) are handed to the operations above unchanged.
    //
    // With derivatives = false only the probability is computed and returned: no derivative
    // is accumulated and the result buffers (d_v, dd_v_v, d_t0, dd_t0_t0, dd_v_t0) are not
    // written.
    double prob_x_tau_I_fast(int x, double tau, double* K, bool derivatives);
    double prob_WR_tau_I_fast(int* R, int nR, double tau, double* K, bool derivatives);
    double prob_PR_tau_I_f1xf2_fast(int* R, int nR, int* T, int nT, int* D, int nD,
                                    double tau, double* K, bool derivatives);
    // No derivatives: the full-store term is summed over the sets of finished elements, the
    // element that finishes last collapsed into the rate sum of the set.
    double infer_XR_ddist_fast(int* R, int nR, int* T, int nT, int* D, int nD,
                               double tau, double* K, int nDenc,
                               double* p_notfull, double* p_full);
    double infer_XR_dpenc_xd_fast(int* R, int nR, int* T, int nT, int* D, int nD,
                                  double tau, double* K, int nDenc, int xd,
                                  double* p_notfull, double* p_full);
    // ==== end of fast paths ======================================================================
};

#endif
