/* Public C interface of the Pendula 3D physics engine. */
#ifndef PDENG3D_H
#define PDENG3D_H

#include <stdint.h>

#if defined(PDENG_BUILDING_SHARED)
#define PDENG_API __attribute__((visibility("default")))
#else
#define PDENG_API
#endif

typedef int32_t pd_long;
typedef void (*pd_progress_fn)(pd_long* stop, double* start, double* now, double* end);

#pragma pack(push, 4)
typedef struct pd_terrors {  /* 60 bytes */
  pd_long reserved0;         /*  0 */
  pd_long object1, object2;  /*  4, 8: objects the result concerns */
  pd_long stopped;           /* 12: 1 = the callback asked to stop */
  pd_long detail;            /* 16: engine sub-code */
  pd_long untouched;         /* 20: left as the caller set it */
  double  position_error, angle_error;  /* 24, 32: largest violations [m], [rad] */
  double  event_time, event_value;      /* 40, 48: time and magnitude of the condition */
  pd_long result;            /* 56: result of the call */
} pd_terrors;
#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(pd_terrors) == 60, "pd_terrors must be 60 bytes");
#else
_Static_assert(sizeof(pd_terrors) == 60, "pd_terrors must be 60 bytes");
#endif

#ifdef __cplusplus
extern "C" {
#endif
PDENG_API pd_long init_engine(void);
PDENG_API pd_long free_engine(void);
PDENG_API void*   new_world(void);
PDENG_API pd_long free_world(void* world);
PDENG_API pd_long clear_world(void* world);
PDENG_API pd_long read_world(void* world, char* data, pd_long length);
PDENG_API pd_long run_world(void* world, void* params, void* buffer, pd_long size,
                            pd_progress_fn progress, pd_progress_fn progress2, pd_terrors* errors);
PDENG_API pd_long parse_equation(const char* text, pd_long* detail, signed char dims[5],
                                 double* value, pd_long* not_constant, void** info);
#ifdef __cplusplus
}
#endif

#endif /* PDENG3D_H */
