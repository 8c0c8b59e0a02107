// The project's own MEX host layer: arrays with a class, two dimensions and
// data, the array calls the gateways use, and an error call that throws so
// that the gateway unwinds and its local model object is destroyed.
#include "host_layer.h"

#include <algorithm>
#include <cstring>
#include <new>

struct mxArray_tag {
    mxClassID class_id = mxDOUBLE_CLASS;
    bool complex = false;
    bool sparse = false;
    size_t m = 0;
    size_t n = 0;
    // Exactly as many bytes as the elements take (operator new aligns them
    // for every class), so that a read past the last element is a read past
    // the allocation. A sparse array holds only its nonzero slots, as a host
    // does, not m * n elements.
    std::vector<unsigned char> real;
    std::vector<unsigned char> imag;
};

namespace {

thread_local long live_count = 0;
thread_local std::vector<mxArray*>* created_in_call = nullptr;
thread_local int creations_until_failure = 0;

size_t element_size(mxClassID id) {
    switch (id) {
    case mxDOUBLE_CLASS: case mxINT64_CLASS: case mxUINT64_CLASS: return 8;
    case mxSINGLE_CLASS: case mxINT32_CLASS: case mxUINT32_CLASS: return 4;
    case mxINT16_CLASS: case mxUINT16_CLASS: case mxCHAR_CLASS: return 2;
    case mxINT8_CLASS: case mxUINT8_CLASS: case mxLOGICAL_CLASS: return 1;
    default: return 8;
    }
}

mxArray* make(size_t m, size_t n, mxClassID id, bool complex) {
    if (creations_until_failure > 0 && --creations_until_failure == 0) mexErrMsgTxt("Out of memory.");
    auto* a = new mxArray_tag;
    a->class_id = id;
    a->complex = complex;
    a->m = m;
    a->n = n;
    size_t bytes = m * n * element_size(id);
    a->real.assign(bytes, 0);
    if (complex) a->imag.assign(bytes, 0);
    ++live_count;
    if (created_in_call) created_in_call->push_back(a);
    return a;
}

}  // namespace

extern "C" {

double mxGetScalar(const mxArray* a) {
    if (a->real.empty()) return 0.0;
    const void* p = a->real.data();
    switch (a->class_id) {
    case mxDOUBLE_CLASS: return *static_cast<const double*>(p);
    case mxSINGLE_CLASS: return *static_cast<const float*>(p);
    case mxINT8_CLASS: return *static_cast<const signed char*>(p);
    case mxUINT8_CLASS: case mxLOGICAL_CLASS: return *static_cast<const unsigned char*>(p);
    case mxINT16_CLASS: return *static_cast<const short*>(p);
    case mxUINT16_CLASS: case mxCHAR_CLASS: return *static_cast<const unsigned short*>(p);
    case mxINT32_CLASS: return *static_cast<const int*>(p);
    case mxUINT32_CLASS: return *static_cast<const unsigned*>(p);
    case mxINT64_CLASS: return static_cast<double>(*static_cast<const long long*>(p));
    case mxUINT64_CLASS: return static_cast<double>(*static_cast<const unsigned long long*>(p));
    default: return 0.0;
    }
}

double* mxGetPr(const mxArray* a) {
    if (a->class_id != mxDOUBLE_CLASS) return nullptr;
    return a->real.empty() ? nullptr : reinterpret_cast<double*>(const_cast<unsigned char*>(a->real.data()));
}

void* mxGetData(const mxArray* a) {
    return a->real.empty() ? nullptr : const_cast<unsigned char*>(a->real.data());
}

size_t mxGetM(const mxArray* a) { return a->m; }
size_t mxGetN(const mxArray* a) { return a->n; }
size_t mxGetNumberOfElements(const mxArray* a) { return a->m * a->n; }
mxClassID mxGetClassID(const mxArray* a) { return a->class_id; }
bool mxIsDouble(const mxArray* a) { return a->class_id == mxDOUBLE_CLASS; }
bool mxIsInt32(const mxArray* a) { return a->class_id == mxINT32_CLASS; }
bool mxIsComplex(const mxArray* a) { return a->complex; }
bool mxIsSparse(const mxArray* a) { return a->sparse; }
bool mxIsNumeric(const mxArray* a) {
    return a->class_id >= mxDOUBLE_CLASS && a->class_id <= mxUINT64_CLASS;
}

mxArray* mxCreateDoubleScalar(double value) {
    mxArray* a = make(1, 1, mxDOUBLE_CLASS, false);
    std::memcpy(a->real.data(), &value, sizeof value);
    return a;
}

mxArray* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity complexity) {
    return make(m, n, mxDOUBLE_CLASS, complexity == mxCOMPLEX);
}

mxArray* mxCreateNumericMatrix(mwSize m, mwSize n, mxClassID class_id, mxComplexity complexity) {
    return make(m, n, class_id, complexity == mxCOMPLEX);
}

void mxDestroyArray(mxArray* a) {
    if (!a) return;
    if (created_in_call) {
        auto& v = *created_in_call;
        v.erase(std::remove(v.begin(), v.end(), a), v.end());
    }
    --live_count;
    delete a;
}

void mexErrMsgTxt(const char* message) { throw host::MexError(message ? message : ""); }

}  // extern "C"

namespace host {

Array doubles(size_t m, size_t n, const std::vector<double>& vals) {
    Array a(mxCreateDoubleMatrix(m, n, mxREAL));
    if (size_t count = std::min(vals.size(), m * n)) std::memcpy(mxGetPr(a.get()), vals.data(), count * sizeof(double));
    return a;
}

Array column(const std::vector<double>& vals) { return doubles(vals.size(), 1, vals); }
Array row(const std::vector<double>& vals) { return doubles(1, vals.size(), vals); }
Array scalar(double value) { return Array(mxCreateDoubleScalar(value)); }

Array int32s(size_t m, size_t n, const std::vector<int>& vals) {
    Array a(mxCreateNumericMatrix(m, n, mxINT32_CLASS, mxREAL));
    int* p = static_cast<int*>(mxGetData(a.get()));
    for (size_t i = 0; i < std::min(vals.size(), m * n); ++i) p[i] = vals[i];
    return a;
}

Array int32_row(const std::vector<int>& vals) { return int32s(1, vals.size(), vals); }

Array numeric(size_t m, size_t n, mxClassID class_id, bool complex) {
    return Array(mxCreateNumericMatrix(m, n, class_id, complex ? mxCOMPLEX : mxREAL));
}

Array sparse_doubles(size_t m, size_t n) {
    // An all-zero sparse array: one nonzero slot, the least a host allocates.
    Array a(mxCreateDoubleMatrix(m, n, mxREAL));
    a->sparse = true;
    a->real.assign(sizeof(double), 0);
    return a;
}

CallResult call(Entry entry, int nlhs, const std::vector<const mxArray*>& inputs) {
    CallResult result;
    size_t slots = static_cast<size_t>(std::max(nlhs, 1));
    std::vector<mxArray*> plhs(slots, nullptr);
    std::vector<mxArray*> created;
    // Restores the outer call's record and releases this call's arrays on
    // every way out, an exception other than the error call's included.
    struct Scope {
        std::vector<mxArray*>& created;
        std::vector<mxArray*>* outer = created_in_call;
        bool keep_outputs = false;
        const std::vector<mxArray*>& plhs;
        Scope(std::vector<mxArray*>& c, const std::vector<mxArray*>& p) : created(c), plhs(p) {
            created_in_call = &created;
        }
        ~Scope() {
            created_in_call = outer;
            // Arrays the gateway created but did not hand back (all of them
            // on the error path).
            for (mxArray* a : created)
                if (!keep_outputs || std::find(plhs.begin(), plhs.end(), a) == plhs.end()) mxDestroyArray(a);
        }
    };
    {
        Scope scope(created, plhs);
        try {
            entry(nlhs, plhs.data(), static_cast<int>(inputs.size()),
                  const_cast<const mxArray**>(inputs.data()));
            result.ok = true;
        } catch (const MexError& e) {
            result.error = e.what();
        }
        scope.keep_outputs = result.ok;
    }
    if (result.ok)
        for (mxArray* a : plhs) result.outputs.emplace_back(a);
    return result;
}

std::vector<double> values(const mxArray* a) {
    const double* p = mxGetPr(a);
    if (!p) return {};
    return std::vector<double>(p, p + a->real.size() / sizeof(double));
}

long live_arrays() { return live_count; }

void fail_creation(int n) { creations_until_failure = n > 0 ? n : 0; }

}  // namespace host
