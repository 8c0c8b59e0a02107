function test_build_plugins
% toolbox/build_plugins.m, the build a MATLAB or Octave user runs, builds
% all five plug-ins and the six fitting functions into the folder it is
% given, and each of them computes what the binary of the same name in
% toolbox/ computes. The build writes
% only to a scratch folder and leaves the environment as it found it.
names = {'qelcorepenc', 'qelcorepwho', 'qelcoreppar', 'qelcorexrddist', 'qelcorexrdpenc'};
fit_names = {'qelreadtrials', 'qelfit', 'qelloglik', 'qelsimulate', 'qelpredict', 'qellrt'};
toolbox = fileparts(which('build_plugins'));

% One call of each fitting function, every output requested.
trials_file = fullfile(fileparts(toolbox), 'examples', 'data', 'example_trials.csv');
params = struct('C', 40, 'w', [0.3 0.3 0.2 0.2], 'alpha', 0.5, ...
                'capacity', [0.05 0.15 0.4 0.3 0.1], 't0', 10, 'sigma', 5, 'mu', 30);
fit_calls = struct( ...
    'qelreadtrials', {{trials_file}}, ...
    'qelfit',        {{trials_file, 'threads', 1}}, ...
    'qelloglik',     {{trials_file, params}}, ...
    'qelsimulate',   {{trials_file, params, 3}}, ...
    'qelpredict',    {{trials_file, params}}, ...
    'qellrt',        {{trials_file, {'sigma', 0, 'threads', 1}, {'threads', 1}, 2, 1}});
fit_outputs = struct('qelreadtrials', 1, 'qelfit', 1, 'qelloglik', 4, 'qelsimulate', 1, 'qelpredict', 1, ...
                     'qellrt', 3);

% One call per plug-in, with a Gaussian onset and every output requested.
v = [0.03; 0.05; 0.02; 0.04; 0.01; 0.06];
K = [0.05 0.15 0.35 0.6 0.8 0.9 0.97];
T = int32([0 1 2]);
D = int32([3 4 5]);
calls = struct( ...
    'qelcorepenc',    {{40, v, K, 2, 10}}, ...
    'qelcorepwho',    {{40, v, K, int32([0 3 5]), 10}}, ...
    'qelcoreppar',    {{40, v, K, int32([0 1]), T, D, 10}}, ...
    'qelcorexrddist', {{40, v, K, int32([0 1]), T, D, 10, 1}}, ...
    'qelcorexrdpenc', {{40, v, K, int32([0 1]), T, D, 10, 1, 0}});
outputs = struct('qelcorepenc', 6, 'qelcorepwho', 6, 'qelcoreppar', 6, ...
                 'qelcorexrddist', 3, 'qelcorexrdpenc', 3);

reference = struct();
for i = 1:numel(names)
    name = names{i};
    located = which(name);
    if ~strncmp(located, toolbox, numel(toolbox))
        error('%s: expected the plug-in in %s, found "%s".', name, toolbox, located);
    end
    reference.(name) = call(name, calls.(name), outputs.(name));
end
for i = 1:numel(fit_names)
    name = fit_names{i};
    reference.(name) = call(name, fit_calls.(name), fit_outputs.(name));
end
toolbox_before = dir(fullfile(toolbox, '*.mex'));
flags_before = getenv('CXXFLAGS');

outdir = tempname();
cleanup = onCleanup(@() remove_build(outdir, [names, fit_names]));
files = build_plugins(outdir);

if ~strcmp(getenv('CXXFLAGS'), flags_before)
    error('build_plugins left CXXFLAGS changed: "%s".', getenv('CXXFLAGS'));
end
toolbox_after = dir(fullfile(toolbox, '*.mex'));
if ~isequal({toolbox_before.name}, {toolbox_after.name}) || ...
   ~isequal([toolbox_before.datenum], [toolbox_after.datenum])
    error('build_plugins with an output folder changed the binaries in %s.', toolbox);
end

addpath(outdir);
for i = 1:numel(names)
    name = names{i};
    check_fresh_binary(name, outdir, files);
    fresh = call(name, calls.(name), outputs.(name));
    for k = 1:numel(fresh)
        expected = reference.(name){k};
        scale = max(1, max(abs(expected(:))));
        if ~isequal(size(fresh{k}), size(expected)) || ...
           ~(max(abs(fresh{k}(:) - expected(:))) <= 1e-13 * scale)
            error('%s: output %d of the fresh build is %s, the one in toolbox/ gives %s.', ...
                  name, k, mat2str(fresh{k}, 17), mat2str(expected, 17));
        end
    end
end
% The fitting functions: the same structs and values, bit for bit.
for i = 1:numel(fit_names)
    name = fit_names{i};
    check_fresh_binary(name, outdir, files);
    fresh = call(name, fit_calls.(name), fit_outputs.(name));
    if ~isequaln(fresh, reference.(name))
        error('%s: the fresh build gives other results than the one in toolbox/.', name);
    end
end
end

function check_fresh_binary(name, outdir, files)
% build_plugins listed and wrote outdir/<name>.mex, and it is what <name>
% now runs.
binary = fullfile(outdir, [name '.mex']);
if ~any(strcmp(files, binary)) || ~exist(binary, 'file')
    error('%s: build_plugins did not produce %s.', name, binary);
end
clear(name);
if ~strcmp(which(name), binary)
    error('%s: the fresh build is shadowed by "%s".', name, which(name));
end
end

function out = call(name, args, count)
out = cell(1, count);
[out{:}] = feval(name, args{:});
end

function remove_build(outdir, names)
% Back to the plug-ins in toolbox/, then away with the scratch folder.
if any(strcmp(strsplit(path(), pathsep()), outdir))
    rmpath(outdir);
end
for i = 1:numel(names)
    clear(names{i});
end
if exist(outdir, 'dir')
    confirm = confirm_recursive_rmdir(false);
    rmdir(outdir, 's');
    confirm_recursive_rmdir(confirm);
end
end
