#include "app/scripting/ScriptRunner.h"

#include <pybind11/embed.h>
#include <pybind11/eval.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "app/scripting/ScriptBinding.h"

namespace py = pybind11;

namespace script_runner_cpp {

// The status sys.exit asked for: None is 0, a number itself, anything else
// is printed and gives 1 (as the interpreter's own command does).
int ExitStatusOf(const py::object& code) {
    if (code.is_none()) return 0;
    if (py::isinstance<py::int_>(code)) return code.cast<int>();
    std::fprintf(stderr, "%s\n", std::string(py::str(code)).c_str());
    return 1;
}

void FlushStandardStreams() {
    py::module_ sys = py::module_::import("sys");
    for (const char* name : {"stdout", "stderr"}) {
        py::object stream = sys.attr(name);
        if (!stream.is_none() && py::hasattr(stream, "flush")) stream.attr("flush")();
    }
}

// Runs the script in the interpreter that is up; the exit status.
int RunInInterpreter(const ScriptRequest& request) {
    try {
        py::module_ module = script_binding::MakeModule();
        py::object application = script_binding::Wrap(request.application);
        module.attr("Application") = application;

        py::module_ sys = py::module_::import("sys");
        py::list argv;
        argv.append(request.path);
        for (const std::string& arg : request.args) argv.append(arg);
        sys.attr("argv") = argv;
        // As the interpreter's own command does: the script's folder first,
        // so that it imports its neighbours.
        std::error_code error;
        const std::filesystem::path folder = std::filesystem::absolute(request.path, error).parent_path();
        sys.attr("path").attr("insert")(0, folder.string());

        py::dict globals = py::module_::import("__main__").attr("__dict__");
        globals["Application"] = application;
        globals["__file__"] = request.path;
        py::eval_file(request.path, globals);
        return 0;
    } catch (py::error_already_set& failure) {
        if (failure.matches(PyExc_SystemExit)) return ExitStatusOf(failure.value().attr("code"));
        failure.restore();
        // Not kept in sys.last_traceback: the frames would hold the script's
        // objects until the interpreter ends.
        PyErr_PrintEx(0);
        return 1;
    }
}

}  // namespace script_runner_cpp

bool CanReadScript(const std::string& path, std::string* why) {
    std::error_code error;
    if (path.empty() || !std::filesystem::is_regular_file(path, error)) {
        if (why) *why = path.empty() ? "no script given" : "no such file: " + path;
        return false;
    }
    if (!std::ifstream(path)) {
        if (why) *why = "cannot read " + path;
        return false;
    }
    return true;
}

int RunScript(const ScriptRequest& request) {
    std::string why;
    if (!CanReadScript(request.path, &why)) {
        std::fprintf(stderr, "pendula3d: %s\n", why.c_str());
        return 2;
    }
    int status = 1;
    {
        // Without Python's signal handlers: an interrupt ends the program
        // as it ends any other.
        py::scoped_interpreter interpreter(false);
        status = script_runner_cpp::RunInInterpreter(request);
        try {
            script_runner_cpp::FlushStandardStreams();
            // Every object the script held goes before the interpreter does.
            py::module_::import("__main__").attr("__dict__").cast<py::dict>().clear();
            py::module_::import("sys").attr("modules").attr("pop")("pendula3d", py::none());
            py::module_::import("gc").attr("collect")();
        } catch (py::error_already_set& failure) {
            failure.restore();
            PyErr_PrintEx(0);
        }
        script_binding::EndModule();
    }
    std::fflush(stdout);
    std::fflush(stderr);
    return status;
}
