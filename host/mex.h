/* The MEX plug-in interface as the gateways use it, for builds against this
 * project's own host layer (host_layer.cpp). In MATLAB and GNU Octave the
 * host's own header of the same name takes its place; the gateways compile
 * unchanged against either. */
#ifndef QEL_HOST_MEX_H
#define QEL_HOST_MEX_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct mxArray_tag mxArray;
typedef size_t mwSize;
typedef size_t mwIndex;

typedef enum {
    mxUNKNOWN_CLASS = 0,
    mxCELL_CLASS,
    mxSTRUCT_CLASS,
    mxLOGICAL_CLASS,
    mxCHAR_CLASS,
    mxVOID_CLASS,
    mxDOUBLE_CLASS,
    mxSINGLE_CLASS,
    mxINT8_CLASS,
    mxUINT8_CLASS,
    mxINT16_CLASS,
    mxUINT16_CLASS,
    mxINT32_CLASS,
    mxUINT32_CLASS,
    mxINT64_CLASS,
    mxUINT64_CLASS,
    mxFUNCTION_CLASS
} mxClassID;

typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;

/* One character of a char array (a UTF-16 code unit) and one element of a
 * logical array. */
typedef unsigned short mxChar;
typedef unsigned char mxLogical;

/* Array queries. */
double mxGetScalar(const mxArray* a);
double* mxGetPr(const mxArray* a);
void* mxGetData(const mxArray* a);
size_t mxGetM(const mxArray* a);
size_t mxGetN(const mxArray* a);
size_t mxGetNumberOfElements(const mxArray* a);
mxClassID mxGetClassID(const mxArray* a);
bool mxIsDouble(const mxArray* a);
bool mxIsInt32(const mxArray* a);
bool mxIsComplex(const mxArray* a);
bool mxIsSparse(const mxArray* a);
bool mxIsNumeric(const mxArray* a);
bool mxIsChar(const mxArray* a);
bool mxIsLogical(const mxArray* a);
bool mxIsCell(const mxArray* a);
bool mxIsStruct(const mxArray* a);
bool mxIsEmpty(const mxArray* a);
mxChar* mxGetChars(const mxArray* a);
mxLogical* mxGetLogicals(const mxArray* a);

/* Array creation and release. */
mxArray* mxCreateDoubleScalar(double value);
mxArray* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity complexity);
mxArray* mxCreateNumericMatrix(mwSize m, mwSize n, mxClassID class_id, mxComplexity complexity);
mxArray* mxCreateLogicalMatrix(mwSize m, mwSize n);
void mxDestroyArray(mxArray* a);

/* Text: a 1-by-n char array from a string, and back. mxArrayToString's
 * copy is released with mxFree; mxGetString fills buf (room for length
 * bytes, the terminating zero included) and returns 1 when it had to cut. */
mxArray* mxCreateString(const char* text);
char* mxArrayToString(const mxArray* a);
int mxGetString(const mxArray* a, char* buf, mwSize length);
void* mxMalloc(size_t bytes);
void* mxCalloc(size_t count, size_t size);
void mxFree(void* p);

/* Cell and struct arrays. An array set into a cell or a field belongs to
 * the container from then on and is destroyed with it; the value it
 * replaces is not destroyed. Element index i runs column-major over m x n. */
mxArray* mxCreateCellMatrix(mwSize m, mwSize n);
mxArray* mxGetCell(const mxArray* a, mwIndex i);
void mxSetCell(mxArray* a, mwIndex i, mxArray* value);
mxArray* mxCreateStructMatrix(mwSize m, mwSize n, int nfields, const char** fieldnames);
int mxGetNumberOfFields(const mxArray* a);
const char* mxGetFieldNameByNumber(const mxArray* a, int number);
int mxGetFieldNumber(const mxArray* a, const char* name);
mxArray* mxGetFieldByNumber(const mxArray* a, mwIndex i, int number);
mxArray* mxGetField(const mxArray* a, mwIndex i, const char* name);
void mxSetField(mxArray* a, mwIndex i, const char* name, mxArray* value);

/* Ends the current call of mexFunction with the given message; never returns. */
void mexErrMsgTxt(const char* message);
/* The same with an error identifier ("qel:type"); the message is `format`
   with its arguments. */
void mexErrMsgIdAndTxt(const char* identifier, const char* format, ...);
/* Shows a warning and returns. */
void mexWarnMsgTxt(const char* message);
/* The same with an identifier the host can silence (printf-style text). */
void mexWarnMsgIdAndTxt(const char* id, const char* format, ...);
int mexPrintf(const char* format, ...);

/* The entry point every plug-in exports. */
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

#ifdef __cplusplus
}
#endif

#endif
