/*
 * Fills an EngineApi table with the addresses of the linked engine's functions and returns it by
 * value, independent of earlier tables.
 */
#include "core/linked/LinkedEngine.h"

#include "engine/include/pdeng3d.h"

EngineApi LinkedEngineApi() {
    EngineApi api;
    api.init_engine = &init_engine;
    api.free_engine = &free_engine;
    api.new_world = &new_world;
    api.free_world = &free_world;
    api.clear_world = &clear_world;
    api.read_world = &read_world;
    api.run_world = &run_world;
    api.parse_equation = &parse_equation;
    return api;
}
