function files = build_plugins(outdir, names)
%BUILD_PLUGINS  Compile the QEL plug-ins with the host's mex command.
%   BUILD_PLUGINS compiles the five probability plug-ins QELCOREPENC,
%   QELCOREPWHO, QELCOREPPAR, QELCOREXRDDIST and QELCOREXRDPENC and the
%   fitting functions QELREADTRIALS, QELFIT, QELLOGLIK, QELSIMULATE,
%   QELPREDICT, QELLRT and QELSTUDIES (the simulation studies of QELSTUDY)
%   from the C++ sources of this repository and places the
%   binaries in the folder of this file (toolbox/), beside their help
%   files. Afterwards addpath of that folder is all a session needs.
%
%   BUILD_PLUGINS(OUTDIR) places the binaries in OUTDIR instead (created
%   when missing). BUILD_PLUGINS(OUTDIR, NAMES) builds only the plug-ins
%   named in the cell array NAMES; an empty OUTDIR means toolbox/.
%
%   FILES = BUILD_PLUGINS(...) returns the full paths of the binaries.
%
%   The names come from the list of entry points, api/entry_points.h.
%
%   Runs in MATLAB (Windows, macOS on x86_64 or arm64, Linux) with a C++17
%   compiler chosen through "mex -setup C++", and in GNU Octave, whose mex
%   command is mkoctfile --mex. Each plug-in is compiled from its gateway
%   gateways/<name>.cpp, the shared gateways/gateway_args.cpp, the
%   probabilities' API api/*.cpp and every core/*.cpp. In MATLAB, mex itself adds the version stub and the build
%   manifest; four plug-ins target the large-array interface
%   (-largeArrayDims) and QELCOREXRDPENC the 32-bit interface
%   (-compatibleArrayDims), whose target interface value is 0, as the
%   list marks them.
%   The fitting functions are compiled from gateways/<name>.cpp over
%   gateways/front_end_args.cpp, every fit/*.cpp and every core/*.cpp; those
%   shared sources are compiled once per call into a scratch folder and
%   linked into each (in Octave the core's objects serve the plug-ins
%   too). The fitting library runs participants on threads, so
%   GNU compilers get -pthread.
%
%   Example
%     build_plugins                    % into toolbox/
%     build_plugins(tempname)          % into a new scratch folder
%
%   See also QELCOREPENC, QELCOREPWHO, QELCOREPPAR, QELCOREXRDDIST,
%   QELCOREXRDPENC, QELREADTRIALS, QELFIT, QELLOGLIK, QELSIMULATE,
%   QELPREDICT, QELLRT.

toolbox_dir = fileparts(mfilename('fullpath'));
root = fileparts(toolbox_dir);
[plugin_names, compatible_names, fit_names] = entry_points(fullfile(root, 'api', 'entry_points.h'));
all_names = [plugin_names, fit_names];

if nargin < 1 || isempty(outdir)
    outdir = toolbox_dir;
end
if nargin < 2 || isempty(names)
    names = all_names;
elseif ischar(names)
    names = {names};
end
unknown = setdiff(names, all_names);
if ~isempty(unknown)
    error('build_plugins:name', 'Unknown plug-in: %s.', unknown{1});
end

if ~exist(outdir, 'dir')
    [ok, message] = mkdir(outdir);
    if ~ok
        error('build_plugins:outdir', 'Cannot create %s: %s', outdir, message);
    end
end
outdir = absolute_folder(outdir);

core_listing = dir(fullfile(root, 'core', '*.cpp'));
core_sources = sort(fullfile(root, 'core', {core_listing.name}));
if isempty(core_sources)
    error('build_plugins:sources', 'No sources found in %s.', fullfile(root, 'core'));
end
api_listing = dir(fullfile(root, 'api', '*.cpp'));
api_sources = sort(fullfile(root, 'api', {api_listing.name}));
% The sources of a probability plug-in besides its gateway; the core's come last.
shared_sources = [{fullfile(root, 'gateways', 'gateway_args.cpp')}, api_sources, core_sources];
includes = {['-I' fullfile(root, 'core')], ['-I' fullfile(root, 'api')], ['-I' fullfile(root, 'gateways')]};
fit_listing = dir(fullfile(root, 'fit', '*.cpp'));
fit_sources = [{fullfile(root, 'gateways', 'front_end_args.cpp')}, ...
               sort(fullfile(root, 'fit', {fit_listing.name})), core_sources];
fit_includes = [includes, {['-I' fullfile(root, 'fit')]}];
fit_objects = {};
% In Octave the core is compiled once, and its objects serve every plug-in
% and fitting function.
core_objects = {};
object_dir = tempname();
[made, message] = mkdir(object_dir);
% A scratch folder of this call's own: one that was there already (made by
% someone else, or a link to one) is not built in.
if ~made || ~isempty(message)
    error('build_plugins:scratch', 'Cannot create the scratch folder %s: %s', object_dir, message);
end
remove_objects = onCleanup(@() remove_folder(object_dir));

is_octave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
if is_octave
    % mkoctfile takes its compiler flags from the environment when set
    % there; add C++17 to them for the length of the build.
    saved_flags = {getenv('CXXFLAGS'), getenv('LDFLAGS')};
    restore = onCleanup(@() restore_flags(saved_flags));
    setenv('CXXFLAGS', [strtrim(mkoctfile('-p', 'CXXFLAGS')) ' -std=c++17 -fno-math-errno -pthread']);
    setenv('LDFLAGS', [strtrim(mkoctfile('-p', 'LDFLAGS')) ' -pthread']);
    extension = 'mex';
else
    std_flag = matlab_cxx17_flag();
    thread_flags = matlab_thread_flags();
    extension = mexext();
end

files = cell(size(names));
for i = 1:numel(names)
    name = names{i};
    gateway = fullfile(root, 'gateways', [name '.cpp']);
    if ~exist(gateway, 'file')
        error('build_plugins:sources', 'Missing gateway source %s.', gateway);
    end
    target = fullfile(outdir, [name '.' extension]);
    % A loaded plug-in holds its binary open (on Windows, locked) and would
    % go on running the old code: unload it first.
    clear(name);
    fprintf('Building %s\n', target);
    if any(strcmp(name, fit_names))
        if isempty(fit_objects)
            if is_octave
                core_objects = octave_core_objects(core_objects, core_sources, object_dir, includes);
                fit_objects = [compile_objects(fit_sources(1:end - numel(core_sources)), object_dir, ...
                                               fit_includes, {}, true), core_objects];
            else
                fit_objects = compile_objects(fit_sources, object_dir, fit_includes, ...
                                              [{'-largeArrayDims', std_flag}, thread_flags], false);
            end
        end
        if is_octave
            mex(fit_includes{:}, gateway, fit_objects{:}, '-o', target);
        else
            mex('-largeArrayDims', std_flag, thread_flags{:}, fit_includes{:}, '-outdir', outdir, ...
                '-output', name, gateway, fit_objects{:});
        end
    elseif is_octave
        core_objects = octave_core_objects(core_objects, core_sources, object_dir, includes);
        % Octave's mex has a single interface; MATLAB's interface flags
        % have no meaning there.
        own_sources = shared_sources(1:end - numel(core_sources));
        mex(includes{:}, gateway, own_sources{:}, core_objects{:}, '-o', target);
    else
        sources = [{gateway}, shared_sources];
        if any(strcmp(name, compatible_names))
            api = '-compatibleArrayDims';
        else
            api = '-largeArrayDims';
        end
        mex(api, std_flag, includes{:}, '-outdir', outdir, '-output', name, sources{:});
    end
    if ~exist(target, 'file')
        error('build_plugins:build', 'Building %s produced no %s.', name, target);
    end
    files{i} = target;
end
end

function [plugin_names, compatible_names, fit_names] = entry_points(list_file)
% The entry points from their one list: the probability plug-ins, those of
% them built for the 32-bit array interface, and the fitting functions.
text = fileread(list_file);
found = regexp(text, '^\s*QEL_PROBABILITY\(\s*(\w+)\s*,\s*\w+\s*,\s*(\w+)\s*\)', 'tokens', 'lineanchors');
plugin_names = cellfun(@(t) t{1}, found, 'UniformOutput', false);
compatible = cellfun(@(t) strcmp(t{2}, 'compatible'), found);
compatible_names = plugin_names(compatible);
found = regexp(text, '^\s*QEL_FITTING\(\s*(\w+)\s*\)', 'tokens', 'lineanchors');
fit_names = cellfun(@(t) t{1}, found, 'UniformOutput', false);
if isempty(plugin_names) || isempty(fit_names)
    error('build_plugins:sources', 'No entry points found in %s.', list_file);
end
end

function flag = matlab_cxx17_flag()
% The C++17 switch for the compiler MATLAB's mex is set up to use: MSVC
% (and Intel's compilers on Windows) take it through COMPFLAGS, the GNU
% compilers (also MinGW on Windows) and Clang through CXXFLAGS.
compiler = mex.getCompilerConfigurations('C++', 'Selected');
if isempty(compiler)
    error('build_plugins:compiler', 'No C++ compiler is selected; run "mex -setup C++" first.');
end
manufacturer = lower(compiler(1).Manufacturer);
if ispc && isempty(strfind(manufacturer, 'gnu'))
    flag = 'COMPFLAGS=$COMPFLAGS /std:c++17';
else
    flag = 'CXXFLAGS=$CXXFLAGS -std=c++17 -fno-math-errno';
end
end

function flags = matlab_thread_flags()
% The fitting library uses std::thread: GNU compilers and Clang want
% -pthread when compiling and linking; MSVC needs nothing.
compiler = mex.getCompilerConfigurations('C++', 'Selected');
manufacturer = lower(compiler(1).Manufacturer);
if ispc && isempty(strfind(manufacturer, 'gnu'))
    flags = {};
else
    flags = {'CXXFLAGS=$CXXFLAGS -std=c++17 -fno-math-errno -pthread', 'LDFLAGS=$LDFLAGS -pthread'};
end
end

function objects = octave_core_objects(objects, core_sources, object_dir, includes)
% The core's objects in Octave, compiled on first use.
if isempty(objects)
    objects = compile_objects(core_sources, object_dir, includes, {}, true);
end
end

function objects = compile_objects(sources, object_dir, includes, flags, is_octave)
% Every source compiled once into object_dir, each object named after its
% folder and file (fit/x.cpp and core/x.cpp could share a name).
objects = cell(size(sources));
for i = 1:numel(sources)
    [folder, base] = fileparts(sources{i});
    [~, parent] = fileparts(folder);
    stem = [parent '_' base];
    if is_octave
        objects{i} = fullfile(object_dir, [stem '.o']);
        mex('-c', includes{:}, sources{i}, '-o', objects{i});
    else
        % MATLAB's mex names the object after the source; copy the source
        % under its new name first.
        copy = fullfile(object_dir, [stem '.cpp']);
        copyfile(sources{i}, copy);
        mex('-c', flags{:}, includes{:}, ['-I' folder], '-outdir', object_dir, copy);
        found = dir(fullfile(object_dir, [stem '.o*']));
        if isempty(found)
            error('build_plugins:build', 'Compiling %s produced no object.', sources{i});
        end
        objects{i} = fullfile(object_dir, found(1).name);
    end
    if ~exist(objects{i}, 'file')
        error('build_plugins:build', 'Compiling %s produced no %s.', sources{i}, objects{i});
    end
end
end

function remove_folder(folder)
if ~exist(folder, 'dir')
    return
end
if exist('OCTAVE_VERSION', 'builtin') ~= 0
    confirm = confirm_recursive_rmdir(false);
    rmdir(folder, 's');
    confirm_recursive_rmdir(confirm);
else
    rmdir(folder, 's');
end
end

function folder = absolute_folder(folder)
here = pwd;
back = onCleanup(@() cd(here));
cd(folder);
folder = pwd;
end

function restore_flags(saved)
names = {'CXXFLAGS', 'LDFLAGS'};
for i = 1:numel(names)
    if isempty(saved{i})
        unsetenv(names{i});
    else
        setenv(names{i}, saved{i});
    end
end
end
