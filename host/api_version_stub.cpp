// The version stub a MATLAB host reads from every plug-in. In a MATLAB build
// the host's own build tool supplies it; builds against this project's host
// layer define it here, with the target array interface of each plug-in.
#ifndef QEL_TARGET_API_VERSION
#define QEL_TARGET_API_VERSION 0x07300000
#endif

extern "C" void mexfilerequiredapiversion(unsigned int* built_by_release,
                                          unsigned int* target_api_version) {
    *built_by_release = 0x2023B;
    *target_api_version = QEL_TARGET_API_VERSION;
}
