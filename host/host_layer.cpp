// The project's own MEX host layer: arrays with a class, two dimensions and
// data, cell and struct arrays that own what is set into them, the array
// calls the gateways use, and an error call that throws so that the gateway
// unwinds and its local model object is destroyed.
#include "host_layer.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

// One struct serves all classes: numbers, characters and logicals live in real, the contents of
// cells and structs in slots. It has no destructor that frees the slots, so an array must be
// released with mxDestroyArray and not with a plain delete.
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
    // Sized like real and zeroed when the array is complex, otherwise empty.
    std::vector<unsigned char> imag;
    // Cell arrays: one slot per element. Struct arrays: element i's field f
    // in slot i * field_names.size() + f. Null slots are empty; the others
    // are owned here.
    std::vector<mxArray*> slots;
    // The order of the names fixes the slot of each field. With two fields, field 1 of element 3
    // is in slot 3 * 2 + 1 = 7.
    std::vector<std::string> field_names;
};

namespace {

// The counters and records here are per thread, so calls on different threads do not mix. This one
// rises in make and falls in mxDestroyArray; live_arrays returns it.
thread_local long live_count = 0;
// The arrays made during the current call that no container has taken over; null outside a call.
// The same holds for the warning and print records, whose text is dropped when they are null.
thread_local std::vector<mxArray*>* created_in_call = nullptr;
thread_local int creations_until_failure = 0;
thread_local std::vector<std::string>* warnings_in_call = nullptr;
thread_local std::string* printed_in_call = nullptr;

// Bytes per element. Characters take 2, as they are UTF-16 units. Cells and structs fall to the
// default, but their creators clear those bytes again and use slots.
size_t element_size(mxClassID id) {
    switch (id) {
    case mxDOUBLE_CLASS: case mxINT64_CLASS: case mxUINT64_CLASS: return 8;
    case mxSINGLE_CLASS: case mxINT32_CLASS: case mxUINT32_CLASS: return 4;
    case mxINT16_CLASS: case mxUINT16_CLASS: case mxCHAR_CLASS: return 2;
    case mxINT8_CLASS: case mxUINT8_CLASS: case mxLOGICAL_CLASS: return 1;
    default: return 8;
    }
}

// Every array is created here, so the failure countdown, the live count and the call's record see
// them all.
mxArray* make(size_t m, size_t n, mxClassID id, bool complex) {
    // Counts down to a simulated shortage: set to 3, two creations succeed and the third throws,
    // after which the counter is 0 and creation works again. It throws before allocating, so
    // nothing is left behind.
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

// A container takes over an array set into it: the call no longer
// releases it on its own.
void adopt(mxArray* value) {
    // Without this the array would be destroyed twice, once from the record at the end of the call
    // and once through its container. Outside a call there is no record to leave.
    if (value && created_in_call) {
        auto& v = *created_in_call;
        v.erase(std::remove(v.begin(), v.end(), value), v.end());
    }
}

// UTF-16 code units of a char array to UTF-8 and back (no surrogate pairs:
// each unit stands for itself).
std::string utf8_of(const mxArray* a) {
    // Reads the units in storage order, which is by column, so a 2-by-2 array with rows ab and cd
    // gives acbd.
    std::string out;
    const size_t count = a->m * a->n;
    for (size_t i = 0; i < count; ++i) {
        unsigned short u;
        // The data are held as bytes, so each unit is copied out and not read through a cast
        // pointer.
        std::memcpy(&u, a->real.data() + 2 * i, 2);
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            // Two bytes for units below 0x800: 0xE9 becomes 0xC3 0xA9.
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            // Three bytes for the rest: 0x20AC becomes 0xE2 0x82 0xAC.
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

std::vector<unsigned short> units_of(const char* text) {
    std::vector<unsigned short> units;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        unsigned u = *p++;
        // The tests on p[0] and p[1] keep the reader from stepping past the terminating zero when
        // a sequence is cut short. The bytes 0xE2 0x82 0xAC give back 0x20AC.
        if (u >= 0xE0 && p[0] && p[1]) {
            u = ((u & 0x0F) << 12) | ((p[0] & 0x3F) << 6) | (p[1] & 0x3F);
            p += 2;
        } else if (u >= 0xC0 && p[0]) {
            u = ((u & 0x1F) << 6) | (p[0] & 0x3F);
            p += 1;
        }
        units.push_back(static_cast<unsigned short>(u));
    }
    return units;
}

}  // namespace

extern "C" {

// Reads the first element as a double whatever the numeric class. An empty array gives 0, and so
// do cells and structs, which hold no bytes in real. 64-bit integers beyond 2^53 may be rounded.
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

// Null for any class but double and for an empty array, so callers must test it or know the class
// and size. The pointer is into the array and lasts only as long as the array does.
double* mxGetPr(const mxArray* a) {
    if (a->class_id != mxDOUBLE_CLASS) return nullptr;
    return a->real.empty() ? nullptr : reinterpret_cast<double*>(const_cast<unsigned char*>(a->real.data()));
}

// Unlike mxGetPr it takes any class, and the caller casts to the right type. Cells and structs
// give null.
void* mxGetData(const mxArray* a) {
    return a->real.empty() ? nullptr : const_cast<unsigned char*>(a->real.data());
}

size_t mxGetM(const mxArray* a) { return a->m; }
size_t mxGetN(const mxArray* a) { return a->n; }
// The product of the dimensions, not the number of stored values: a sparse 3-by-3 array has 9
// elements but may hold a single slot.
size_t mxGetNumberOfElements(const mxArray* a) { return a->m * a->n; }
mxClassID mxGetClassID(const mxArray* a) { return a->class_id; }
bool mxIsDouble(const mxArray* a) { return a->class_id == mxDOUBLE_CLASS; }
bool mxIsInt32(const mxArray* a) { return a->class_id == mxINT32_CLASS; }
bool mxIsComplex(const mxArray* a) { return a->complex; }
bool mxIsSparse(const mxArray* a) { return a->sparse; }
// A range test on the class numbers, so it depends on the numeric classes lying together in the
// enum from double to uint64.
bool mxIsNumeric(const mxArray* a) {
    return a->class_id >= mxDOUBLE_CLASS && a->class_id <= mxUINT64_CLASS;
}
bool mxIsChar(const mxArray* a) { return a->class_id == mxCHAR_CLASS; }
bool mxIsLogical(const mxArray* a) { return a->class_id == mxLOGICAL_CLASS; }
bool mxIsCell(const mxArray* a) { return a->class_id == mxCELL_CLASS; }
bool mxIsStruct(const mxArray* a) { return a->class_id == mxSTRUCT_CLASS; }
// One zero dimension is enough: a 0-by-3 array is empty.
bool mxIsEmpty(const mxArray* a) { return a->m * a->n == 0; }

// Null for another class or an empty array; otherwise the UTF-16 units in column order, not
// terminated by a zero.
mxChar* mxGetChars(const mxArray* a) {
    if (a->class_id != mxCHAR_CLASS || a->real.empty()) return nullptr;
    return reinterpret_cast<mxChar*>(const_cast<unsigned char*>(a->real.data()));
}

mxLogical* mxGetLogicals(const mxArray* a) {
    if (a->class_id != mxLOGICAL_CLASS || a->real.empty()) return nullptr;
    return reinterpret_cast<mxLogical*>(const_cast<unsigned char*>(a->real.data()));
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

mxArray* mxCreateLogicalMatrix(mwSize m, mwSize n) { return make(m, n, mxLOGICAL_CLASS, false); }

// Frees an array with everything inside it. Null is accepted, which the recursion needs because
// unset slots are null.
void mxDestroyArray(mxArray* a) {
    if (!a) return;
    if (created_in_call) {
        // Taken out of the call's record first, or the end of the call would destroy it a second
        // time.
        auto& v = *created_in_call;
        v.erase(std::remove(v.begin(), v.end(), a), v.end());
    }
    for (mxArray* slot : a->slots) mxDestroyArray(slot);
    --live_count;
    delete a;
}

// Null is treated as empty text, and empty text makes a 0-by-0 array; abc makes a 1-by-3 one.
mxArray* mxCreateString(const char* text) {
    std::vector<unsigned short> units = units_of(text ? text : "");
    mxArray* a = make(units.empty() ? 0 : 1, units.size(), mxCHAR_CLASS, false);
    if (!units.empty()) std::memcpy(a->real.data(), units.data(), 2 * units.size());
    return a;
}

// The copy is zero-terminated UTF-8 from mxMalloc, and the caller releases it with mxFree. A class
// other than char gives null.
char* mxArrayToString(const mxArray* a) {
    if (a->class_id != mxCHAR_CLASS) return nullptr;
    std::string text = utf8_of(a);
    char* out = static_cast<char*>(mxMalloc(text.size() + 1));
    std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

// Returns 0 when the whole text fitted and 1 when it was cut or could not be read. With a length
// of 4, abcde leaves abc in the buffer and returns 1; one byte is kept for the terminator.
int mxGetString(const mxArray* a, char* buf, mwSize length) {
    if (a->class_id != mxCHAR_CLASS || length == 0) return 1;
    std::string text = utf8_of(a);
    size_t copied = std::min(text.size(), static_cast<size_t>(length - 1));
    std::memcpy(buf, text.data(), copied);
    buf[copied] = 0;
    return copied < text.size() ? 1 : 0;
}

// A request for no bytes still gets one, so null means only that memory ran out. These blocks are
// not in the call's record, so the gateway has to free them itself.
void* mxMalloc(size_t bytes) { return std::malloc(bytes ? bytes : 1); }
void* mxCalloc(size_t count, size_t size) { return std::calloc(count ? count : 1, size ? size : 1); }
void mxFree(void* p) { std::free(p); }

mxArray* mxCreateCellMatrix(mwSize m, mwSize n) {
    mxArray* a = make(m, n, mxCELL_CLASS, false);
    // The contents go into slots, so the bytes that make set aside are dropped and the data
    // getters return null.
    a->real.clear();
    a->slots.assign(m * n, nullptr);
    return a;
}

// The array returned still belongs to the cell and must not be destroyed by the caller. Null means
// an unset slot, a wrong class or an index past the end.
mxArray* mxGetCell(const mxArray* a, mwIndex i) {
    if (a->class_id != mxCELL_CLASS || i >= a->slots.size()) return nullptr;
    return a->slots[i];
}

void mxSetCell(mxArray* a, mwIndex i, mxArray* value) {
    // Checked before adopt, so that when this throws the value is still in the call's record and
    // is freed with it.
    if (a->class_id != mxCELL_CLASS || i >= a->slots.size())
        throw host::MexError("mxSetCell: not a cell array, or the index is past its end.");
    adopt(value);
    a->slots[i] = value;
}

mxArray* mxCreateStructMatrix(mwSize m, mwSize n, int nfields, const char** fieldnames) {
    mxArray* a = make(m, n, mxSTRUCT_CLASS, false);
    a->real.clear();
    // The names are copied, so the caller's strings need not outlive this call.
    for (int f = 0; f < nfields; ++f) a->field_names.emplace_back(fieldnames[f]);
    a->slots.assign(m * n * a->field_names.size(), nullptr);
    return a;
}

int mxGetNumberOfFields(const mxArray* a) {
    return a->class_id == mxSTRUCT_CLASS ? static_cast<int>(a->field_names.size()) : 0;
}

const char* mxGetFieldNameByNumber(const mxArray* a, int number) {
    if (a->class_id != mxSTRUCT_CLASS || number < 0 || number >= static_cast<int>(a->field_names.size()))
        return nullptr;
    return a->field_names[static_cast<size_t>(number)].c_str();
}

// Gives -1 for an unknown name or an array that is not a struct; mxGetField and mxSetField count
// on that value being refused as a field number.
int mxGetFieldNumber(const mxArray* a, const char* name) {
    if (a->class_id != mxSTRUCT_CLASS) return -1;
    for (size_t f = 0; f < a->field_names.size(); ++f)
        if (a->field_names[f] == name) return static_cast<int>(f);
    return -1;
}

// Borrowed like the result of mxGetCell. A negative number is turned away before the slot is
// worked out, so mxGetField can pass on a failed name search and return null.
mxArray* mxGetFieldByNumber(const mxArray* a, mwIndex i, int number) {
    if (a->class_id != mxSTRUCT_CLASS || number < 0 || number >= static_cast<int>(a->field_names.size()) ||
        i >= a->m * a->n)
        return nullptr;
    return a->slots[i * a->field_names.size() + static_cast<size_t>(number)];
}

mxArray* mxGetField(const mxArray* a, mwIndex i, const char* name) {
    return mxGetFieldByNumber(a, i, mxGetFieldNumber(a, name));
}

void mxSetField(mxArray* a, mwIndex i, const char* name, mxArray* value) {
    int f = mxGetFieldNumber(a, name);
    // An array that is not a struct ends here too, since its field number is -1. As in mxSetCell,
    // the value is adopted only after the check.
    if (f < 0 || i >= a->m * a->n)
        throw host::MexError("mxSetField: no such field, or the index is past the end of the struct array.");
    adopt(value);
    a->slots[i * a->field_names.size() + static_cast<size_t>(f)] = value;
}

// A C++ exception, so destructors in the gateway run on the way out; call catches it and turns it
// into the result's error.
void mexErrMsgTxt(const char* message) { throw host::MexError(message ? message : ""); }

// The identifier is ignored. The formatted message is cut to what the buffer holds, 2047 bytes and
// the terminator.
void mexErrMsgIdAndTxt(const char*, const char* format, ...) {
    char message[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    throw host::MexError(message);
}

void mexWarnMsgTxt(const char* message) {
    if (warnings_in_call) warnings_in_call->emplace_back(message ? message : "");
}

// Formats into a local buffer and passes the text on, so both warning calls end in the same
// record.
void mexWarnMsgIdAndTxt(const char* /*id*/, const char* format, ...) {
    char buffer[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format ? format : "", args);
    va_end(args);
    mexWarnMsgTxt(buffer);
}

// The text is kept for the result of the call and not written to the console. The value returned
// is the full formatted length, even if the buffer held less.
int mexPrintf(const char* format, ...) {
    char buffer[4096];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (printed_in_call) printed_in_call->append(buffer);
    return n;
}

}  // extern "C"

namespace host {

// Values fill the array by column. Too few leave zeros at the end and surplus ones are ignored;
// with none the copy is skipped, as the data pointer may then be null.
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
    // Null when the array is empty, but then the loop below has nothing to do.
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
    // Marked sparse and cut to one slot afterwards, while m and n keep the full size, so code that
    // reads m * n values runs past the allocation.
    a->sparse = true;
    a->real.assign(sizeof(double), 0);
    return a;
}

// Runs a gateway as a host would: it records what the gateway creates, warns and prints, catches
// the error call, and returns either the outputs or the message.
CallResult call(Entry entry, int nlhs, const std::vector<const mxArray*>& inputs) {
    CallResult result;
    // A MEX function may set its first output even when none was asked for, so there is always one
    // slot.
    size_t slots = static_cast<size_t>(std::max(nlhs, 1));
    std::vector<mxArray*> plhs(slots, nullptr);
    std::vector<mxArray*> created;
    // Restores the outer call's record and releases this call's arrays on
    // every way out, an exception other than the error call's included.
    struct Scope {
        std::vector<mxArray*>& created;
        // Member initializers run before the constructor's body, so the outer call's pointers are
        // saved before they are replaced. That is what lets a gateway call be nested in another.
        std::vector<mxArray*>* outer = created_in_call;
        // Starts false, so any exception that skips the assignment below frees the outputs with
        // everything else.
        bool keep_outputs = false;
        const std::vector<mxArray*>& plhs;
        std::vector<std::string>* outer_warnings = warnings_in_call;
        std::string* outer_printed = printed_in_call;
        Scope(std::vector<mxArray*>& c, const std::vector<mxArray*>& p, std::vector<std::string>& w,
              std::string& printed)
            : created(c), plhs(p) {
            created_in_call = &created;
            warnings_in_call = &w;
            printed_in_call = &printed;
        }
        ~Scope() {
            // The outer record must be back before the loop. mxDestroyArray erases from the
            // current record, and that would otherwise be the very vector being walked.
            created_in_call = outer;
            warnings_in_call = outer_warnings;
            printed_in_call = outer_printed;
            // Arrays the gateway created but did not hand back (all of them
            // on the error path).
            for (mxArray* a : created)
                if (!keep_outputs || std::find(plhs.begin(), plhs.end(), a) == plhs.end()) mxDestroyArray(a);
        }
    };
    {
        // The inner block ends the scope, and with it the clean-up, before the outputs are wrapped
        // in owners below.
        Scope scope(created, plhs, result.warnings, result.printed);
        try {
            entry(nlhs, plhs.data(), static_cast<int>(inputs.size()),
                  const_cast<const mxArray**>(inputs.data()));
            result.ok = true;
        } catch (const MexError& e) {
            result.error = e.what();
        }
        scope.keep_outputs = result.ok;
    }
    // After an error the pointers in plhs may be to destroyed arrays, so they are not touched.
    // After success, an output the gateway did not set is passed on as null.
    if (result.ok)
        for (mxArray* a : plhs) result.outputs.emplace_back(a);
    return result;
}

// Counts the stored bytes and not m * n, so a sparse array gives only the slots it has.
std::vector<double> values(const mxArray* a) {
    const double* p = mxGetPr(a);
    if (!p) return {};
    return std::vector<double>(p, p + a->real.size() / sizeof(double));
}

std::vector<int> logical_values(const mxArray* a) {
    const mxLogical* p = mxGetLogicals(a);
    if (!p) return {};
    return std::vector<int>(p, p + a->m * a->n);
}

Array text(const std::string& s) { return Array(mxCreateString(s.c_str())); }

// Makes one row per string, padded with spaces to the longest, and stored by column: ab and c are
// laid out as a, c, b, space. Each byte becomes one unit, with no UTF-8 decoding.
Array chars(const std::vector<std::string>& rows) {
    size_t width = 0;
    for (const std::string& r : rows) width = std::max(width, r.size());
    Array a(mxCreateNumericMatrix(rows.size(), width, mxCHAR_CLASS, mxREAL));
    mxChar* c = mxGetChars(a.get());
    for (size_t i = 0; i < rows.size(); ++i)
        for (size_t j = 0; j < width; ++j)
            c[i + j * rows.size()] = j < rows[i].size() ? static_cast<unsigned char>(rows[i][j]) : ' ';
    return a;
}

Array logicals(size_t m, size_t n, const std::vector<int>& vals) {
    Array a(mxCreateLogicalMatrix(m, n));
    mxLogical* p = mxGetLogicals(a.get());
    for (size_t i = 0; i < std::min(vals.size(), m * n); ++i) p[i] = vals[i] != 0;
    return a;
}

// The cell takes over each item it has room for. Surplus items are destroyed with the vector, and
// slots without an item stay null.
Array cell(size_t m, size_t n, std::vector<Array> items) {
    Array a(mxCreateCellMatrix(m, n));
    for (size_t i = 0; i < std::min(items.size(), m * n); ++i) mxSetCell(a.get(), i, items[i].release());
    return a;
}

Array texts(const std::vector<std::string>& items) {
    std::vector<Array> cells;
    for (const std::string& s : items) cells.push_back(text(s));
    return cell(items.size(), 1, std::move(cells));
}

Array structure(std::vector<std::pair<std::string, Array>> fields) {
    // These pointers lead into the strings of fields, which must stay unchanged until the struct
    // has been created with its own copies.
    std::vector<const char*> names;
    for (const auto& f : fields) names.push_back(f.first.c_str());
    Array a(mxCreateStructMatrix(1, 1, static_cast<int>(names.size()), names.data()));
    for (auto& f : fields) mxSetField(a.get(), 0, f.first.c_str(), f.second.release());
    return a;
}

// A marker text stands for null or another class, so a wrong value shows up in a comparison and
// does not end the program.
std::string text_of(const mxArray* a) {
    if (!a || a->class_id != mxCHAR_CLASS) return "(not text)";
    return utf8_of(a);
}

std::vector<std::string> texts_of(const mxArray* a) {
    std::vector<std::string> out;
    if (!a || a->class_id != mxCELL_CLASS) return out;
    // Every slot gives an entry, unset ones included, so positions in the result match those in
    // the cell.
    for (const mxArray* s : a->slots) out.push_back(text_of(s));
    return out;
}

// Null when the array is null or lacks the field; otherwise the value still belongs to the struct.
const mxArray* field(const mxArray* a, const std::string& name, size_t index) {
    return a ? mxGetField(a, index, name.c_str()) : nullptr;
}

std::vector<std::string> field_names(const mxArray* a) {
    return a && a->class_id == mxSTRUCT_CLASS ? a->field_names : std::vector<std::string>{};
}

long live_arrays() { return live_count; }

// With n = 1 the very next creation on this thread fails; 0 or a negative n turns the countdown
// off.
void fail_creation(int n) { creations_until_failure = n > 0 ? n : 0; }

namespace {
// Unlike the records above, this state is shared by all threads.
bool interrupt_armed = false;
std::chrono::steady_clock::time_point interrupt_at;
}  // namespace

// A negative time disarms the interrupt, and 0 makes it due at once. The steady clock is used so
// that changes of the system time do not move it.
void press_ctrl_c_after(double seconds) {
    interrupt_armed = seconds >= 0;
    interrupt_at = std::chrono::steady_clock::now() +
                   std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                       std::chrono::duration<double>(seconds < 0 ? 0 : seconds));
}

// Once due it stays true until press_ctrl_c_after is called again; asking does not clear it.
bool interrupt_pending() { return interrupt_armed && std::chrono::steady_clock::now() >= interrupt_at; }

}  // namespace host
