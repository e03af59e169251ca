// The C entry points: argument checks and exception barriers around World and the formula checker.
#include <new>

#include "Formula.h"
#include "World.h"
#include "pdeng3d.h"

using pdeng::World;

extern "C" {

pd_long init_engine(void) { return 0; }

pd_long free_engine(void) { return 0; }

// Null when the memory for the World cannot be had; the caller owns the result and gives it back
// through free_world.
void* new_world(void) { return new (std::nothrow) World(); }

pd_long free_world(void* world) {
    delete static_cast<World*>(world);
    return 0;
}

pd_long clear_world(void* world) {
    if (world) static_cast<World*>(world)->Clear();
    return 0;
}

pd_long read_world(void* world, char* data, pd_long length) {
    if (!world) return pdeng::kReadMalformed;
    try {
        return static_cast<World*>(world)->Read(reinterpret_cast<const uint8_t*>(data), length);
    } catch (const std::bad_alloc&) {
        // A read cut off for want of memory may leave part of a description, so the world is
        // emptied before the code is returned.
        static_cast<World*>(world)->Clear();
        return pdeng::kReadNoMemory;
    }
}

pd_long run_world(void* world, void* params, void* buffer, pd_long size, pd_progress_fn progress,
                  pd_progress_fn progress2, pd_terrors* errors) {
    // The second callback is used only when the first is null; the run gets just one.
    pd_progress_fn fn = progress ? progress : progress2;
    if (!world) {
        if (errors) errors->result = PD_NO_DESCRIPTION;
        return PD_NO_DESCRIPTION;
    }
    return static_cast<World*>(world)->Run(params, buffer, size, fn, errors);
}

pd_long parse_equation(const char* text, pd_long* detail, signed char dims[5], double* value,
                       pd_long* not_constant, void** info) {
    pdeng::Dims d;
    double v = 0.0;
    bool notConstant = false;
    pdeng::FormulaStatus st;
    try {
        st = pdeng::CheckEquation(text ? text : "", &d, &v, &notConstant);
    } catch (const std::bad_alloc&) {
        // Running out of memory is reported as code 6 at offset 0, so the outputs below take their
        // failure values.
        st.code = 6;
        st.offset = 0;
    }
    if (detail) *detail = st.offset;
    if (dims)
        for (int i = 0; i < 5; ++i) dims[i] = st.code == 0 ? d.e[i] : 0;
    if (value) *value = st.code == 0 ? v : 0.0;
    if (not_constant) *not_constant = notConstant ? 1 : 0;
    // Hands out the message pointer itself, not a copy; the cast only fits the C signature, so
    // callers must not write through it.
    if (info) *info = const_cast<char*>(st.message);
    return st.code;
}

}  // extern "C"
