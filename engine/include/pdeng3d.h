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
/* The layout callers rely on. */
static_assert(sizeof(pd_terrors) == 60, "pd_terrors must be 60 bytes");
#else
_Static_assert(sizeof(pd_terrors) == 60, "pd_terrors must be 60 bytes");
#endif

/* Result codes of the calls (the return value and pd_terrors.result). An "ask" code comes
   with a complete frame and the run may go on; the others stop the run. */
enum pd_result {
  PD_OK = 0,
  PD_READ_MALFORMED = 1001,          /* the description's stream is malformed */
  PD_READ_REFUSED = 1002,            /* its kind, version or number format is refused */
  PD_NO_MEMORY = 1202,               /* an allocation failed */
  PD_ANGULAR_ACCELERATION_LARGE = 2100, /* ask: |angular acceleration| h^2 > 1 rad */
  PD_STOPPED = 2101,                 /* the progress callback asked to stop */
  PD_ACCELERATION_LARGE = 2102,      /* ask: |acceleration| h^2 > the body's size */
  PD_VELOCITY_LARGE = 2103,          /* ask: |velocity| h > 10 times the body's size */
  PD_VALUE_NOT_FINITE = 2104,        /* ask: a load, gravity, mass or inertia not finite or huge */
  PD_COINCIDENT_COORDS = 2105,       /* ask: a directed point-to-point force between coincident coords */
  PD_ANGULAR_VELOCITY_LARGE = 2106,  /* ask: |angular velocity| h > pi/2 */
  PD_REDUNDANT = 2107,               /* ask: the constraint set is rank-deficient */
  PD_MASS_INVALID = 2109,            /* ask: a free body's mass or inertia not positive */
  PD_MASS_RATIO_LARGE = 2110,        /* ask: mass ratio above 1e6 between neighbours */
  PD_INITIAL_OVERLAP = 2111,         /* ask: bodies overlap beyond tolerance at frame 0 */
  PD_OVERLAP = 2128,                 /* ask: the same after frame 0 */
  PD_INCONSISTENT = 2130,            /* ask: a violation left above the error, or assembly failed */
  PD_STEP_TOO_SMALL = 2135,          /* the step fell below 1e-9 of the frame time */
  PD_FIXED_COORDS = 2136,            /* a constraint has every coord on a fixed body */
  PD_FORMULA_UNREADABLE = 2140,      /* ask: a formula does not parse or names a wrong object; it reads 0 */
  PD_OBJECT_MISSING = 2141,          /* ask: an object named is missing; the constraint is ignored */
  PD_OPEN_SURFACE = 2401,            /* a colliding polyhedral body has an open surface */
  PD_TERM_UNREADABLE = 2402,         /* a constraint term cannot be interpreted */
  PD_BUFFER_UNUSABLE = 2403,         /* the frame buffer is too small or its header wrong */
  PD_NO_DESCRIPTION = 2404,          /* no description has been read */
  PD_NOT_FINITE = 2405               /* a drive value, or the motion of a body, is not a finite number */
};

#ifdef __cplusplus
extern "C" {
#endif
/* The engine's calls. init_engine and free_engine bracket its use in a process; a world
   is made and freed by new_world and free_world; clear_world forgets its description,
   read_world reads one, run_world runs one frame into the caller's buffer (0 or a
   result code above); parse_equation compiles one formula alone and says what it is. */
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
