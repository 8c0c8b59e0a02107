function files = build_plugins(outdir, names)
%BUILD_PLUGINS  Compile the QEL plug-ins with the host's mex command.
%   BUILD_PLUGINS compiles the five plug-ins QELCOREPENC, QELCOREPWHO,
%   QELCOREPPAR, QELCOREXRDDIST and QELCOREXRDPENC from the C++ sources of
%   this repository and places the binaries in the folder of this file
%   (toolbox/), beside their help files. Afterwards addpath of that folder
%   is all a session needs.
%
%   BUILD_PLUGINS(OUTDIR) places the binaries in OUTDIR instead (created
%   when missing). BUILD_PLUGINS(OUTDIR, NAMES) builds only the plug-ins
%   named in the cell array NAMES; an empty OUTDIR means toolbox/.
%
%   FILES = BUILD_PLUGINS(...) returns the full paths of the binaries.
%
%   Runs in MATLAB (Windows, macOS on x86_64 or arm64, Linux) with a C++17
%   compiler chosen through "mex -setup C++", and in GNU Octave, whose mex
%   command is mkoctfile --mex. Each plug-in is compiled from its gateway
%   gateways/<name>.cpp, the shared gateways/gateway_args.cpp and every
%   core/*.cpp. In MATLAB, mex itself adds the version stub and the build
%   manifest; four plug-ins target the large-array interface
%   (-largeArrayDims) and QELCOREXRDPENC the 32-bit interface
%   (-compatibleArrayDims), whose target interface value is 0.
%
%   Example
%     build_plugins                    % into toolbox/
%     build_plugins(tempname)          % into a new scratch folder
%
%   See also QELCOREPENC, QELCOREPWHO, QELCOREPPAR, QELCOREXRDDIST,
%   QELCOREXRDPENC.

toolbox_dir = fileparts(mfilename('fullpath'));
root = fileparts(toolbox_dir);
all_names = {'qelcorepenc', 'qelcorepwho', 'qelcoreppar', 'qelcorexrddist', 'qelcorexrdpenc'};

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
shared_sources = [{fullfile(root, 'gateways', 'gateway_args.cpp')}, core_sources];
includes = {['-I' fullfile(root, 'core')], ['-I' fullfile(root, 'gateways')]};

is_octave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
if is_octave
    % mkoctfile takes its compiler flags from the environment when set
    % there; add C++17 to them for the length of the build.
    saved_flags = getenv('CXXFLAGS');
    restore = onCleanup(@() restore_cxxflags(saved_flags));
    setenv('CXXFLAGS', [strtrim(mkoctfile('-p', 'CXXFLAGS')) ' -std=c++17 -fno-math-errno']);
    extension = 'mex';
else
    std_flag = matlab_cxx17_flag();
    extension = mexext();
end

files = cell(size(names));
for i = 1:numel(names)
    name = names{i};
    gateway = fullfile(root, 'gateways', [name '.cpp']);
    if ~exist(gateway, 'file')
        error('build_plugins:sources', 'Missing gateway source %s.', gateway);
    end
    sources = [{gateway}, shared_sources];
    target = fullfile(outdir, [name '.' extension]);
    % A loaded plug-in holds its binary open (on Windows, locked) and would
    % go on running the old code: unload it first.
    clear(name);
    fprintf('Building %s\n', target);
    if is_octave
        % Octave's mex has a single interface; MATLAB's interface flags
        % have no meaning there.
        mex(includes{:}, sources{:}, '-o', target);
    else
        if strcmp(name, 'qelcorexrdpenc')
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

function folder = absolute_folder(folder)
here = pwd;
back = onCleanup(@() cd(here));
cd(folder);
folder = pwd;
end

function restore_cxxflags(saved)
if isempty(saved)
    unsetenv('CXXFLAGS');
else
    setenv('CXXFLAGS', saved);
end
end
