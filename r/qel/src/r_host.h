// What every entry point of the package shares: R's interrupt asked on R's
// own thread while the library works, and the library's errors as R errors.
#ifndef QEL_R_HOST_H
#define QEL_R_HOST_H

#include <Rcpp.h>

#include "cancellation.h"
#include "message_kinds.h"

#include <stdexcept>
#include <string>

namespace rqel {

// Whether the user pressed Ctrl-C: R_CheckUserInterrupt inside R_tryCatch,
// so that the interrupt comes back as a flag instead of a jump through the
// library's frames (and a session without a console, Rscript, is not ended
// by it). The fitting library calls this on R's thread only (the thread
// under the HostWatch); its workers see the stop through the library's
// flag. An error while R processes its events counts as a stop too.
inline SEXP check_interrupt(void*) {
    R_CheckUserInterrupt();
    return R_NilValue;
}
inline SEXP note_interrupt(SEXP, void* interrupted) {
    *static_cast<bool*>(interrupted) = true;
    return R_NilValue;
}
inline bool interrupt_pending(void*) {
    bool interrupted = false;
    SEXP conditions = PROTECT(Rf_allocVector(STRSXP, 2));
    SET_STRING_ELT(conditions, 0, Rf_mkChar("interrupt"));
    SET_STRING_ELT(conditions, 1, Rf_mkChar("error"));
    R_tryCatch(&check_interrupt, nullptr, conditions, &note_interrupt, &interrupted, nullptr, nullptr);
    UNPROTECT(1);
    return interrupted;
}

// Runs `f` under a HostWatch: Ctrl-C makes the library unwind (nothing is
// returned) and then reaches R as the interrupt it was.
template <class F>
auto stoppable(F&& f) -> decltype(f()) {
    try {
        qel::HostWatch watch(&interrupt_pending, nullptr);
        return f();
    } catch (const qel::Stopped&) {
        throw Rcpp::internal::InterruptedException();
    }
}

}  // namespace rqel

// The kinds of a refusal as R condition classes (qel_model_error, ...,
// then "C++Error", "error", "condition"): Rcpp names a condition's first
// class after the exception's type.
struct qel_type_error : Rcpp::exception {
    explicit qel_type_error(const char* m) : Rcpp::exception(m, false) {}
};
struct qel_value_error : Rcpp::exception {
    explicit qel_value_error(const char* m) : Rcpp::exception(m, false) {}
};
struct qel_model_error : Rcpp::exception {
    explicit qel_model_error(const char* m) : Rcpp::exception(m, false) {}
};
struct qel_data_error : Rcpp::exception {
    explicit qel_data_error(const char* m) : Rcpp::exception(m, false) {}
};
[[noreturn]] inline void throw_kinded(const std::exception& e) {
    const qelfit::ErrorKindInfo* kind = qelfit::error_kind_of(e);
    switch (kind ? kind->kind : qelfit::ErrorKind::data) {
        case qelfit::ErrorKind::type: if (kind) throw qel_type_error(e.what()); break;
        case qelfit::ErrorKind::value: throw qel_value_error(e.what());
        case qelfit::ErrorKind::model: throw qel_model_error(e.what());
        case qelfit::ErrorKind::data: if (kind) throw qel_data_error(e.what()); break;
    }
    throw Rcpp::exception(e.what(), false);
}

// Every entry point's body: a C++ exception becomes an R error whose
// message is the library's own, without a call (the R function that called
// in names itself); an interrupt stays an interrupt.
#define QEL_BEGIN BEGIN_RCPP try {
#define QEL_END                                                              \
    }                                                                        \
    catch (const Rcpp::internal::InterruptedException&) { throw; }          \
    catch (const Rcpp::exception&) { throw; }                               \
    catch (const std::bad_alloc&) { throw Rcpp::exception("Out of memory.", false); } \
    catch (const std::exception& e) { throw_kinded(e); }                    \
    END_RCPP

#endif
