function test_fit_figures
% The figures draw headless into PNG files that show the data: each
% panel, drawn alone from predictions built from the plug-ins, and the
% figure of a fit of two simulated participants write non-empty PNGs in
% which the colour of every display condition appears; the estimates
% table marks fixed parameters.
failures = {};
checked = 0;
par = struct('C', 50, 'w', [0.25 0.2 0.15 0.12 0.13 0.15], 'alpha', 0.4, ...
             'capacity', [0 0.02 0.1 0.4 0.38 0.1 0], 't0', 12, 'sigma', 8, 'mu', 30);
conditions = {{'TTTTTT', true, [10 20 40 80 150]}, {'TTTTTT', false, [20 80]}, ...
              {'TDTDTD', true, [40 150]}};
pred = hand_predictions(par, conditions, 30);
fine = conditions;
for i = 1:numel(fine)
    fine{i}{3} = 0:10:150;
end
curve = hand_predictions(par, fine, 0);
% The colours fixed by the names of the display types: TTTTTT masked,
% TTTTTT unmasked, TDTDTD masked.
colours = uint8([0 114 178; 213 94 0; 0 158 115]);

folder = tempname();
mkdir(folder);
cleanup = onCleanup(@() remove_folder(folder));
panels = {'score', @() qelplotscore(pred, curve, par.t0), 1:3
          'positions', @() qelplotpositions(pred, par.w), 1:3
          'capacity', @() qelplotcapacity(par.capacity, [NaN 0.01 0.03 0.05 0.05 0.03 NaN]), []};
for i = 1:size(panels, 1)
    file = fullfile(folder, [panels{i, 1} '.png']);
    message = draw_headless(panels{i, 2}, file);
    checked += 1;
    if ~isempty(message)
        failures{end + 1} = sprintf('%s panel: %s', panels{i, 1}, message);
        continue;
    end
    info = dir(file);
    checked += 1;
    if isempty(info) || info.bytes < 5000
        failures{end + 1} = sprintf('%s panel: %s is missing or nearly empty.', panels{i, 1}, file);
        continue;
    end
    pixels = reshape(imread(file), [], 3);
    for c = panels{i, 3}
        checked += 1;
        if sum(all(pixels == colours(c, :), 2)) < 50
            failures{end + 1} = sprintf('%s panel: condition %d (colour %s) is not drawn.', ...
                                        panels{i, 1}, c, mat2str(colours(c, :)));
        end
    end
end

% A fit of two participants simulated from the model, one row each.
design.participant = [repmat({'A'}, 100, 1); repmat({'B'}, 100, 1)];
design.exposure = repmat(kron([20; 50; 100; 50; 20], ones(20, 1)), 2, 1);
design.masked = repmat(logical(kron([1; 1; 1; 0; 1], ones(20, 1))), 2, 1);
design.display = repmat([repmat({'TTTT'}, 80, 1); repmat({'TDTD'}, 20, 1)], 2, 1);
truth = struct('C', 50, 'w', [0.3 0.3 0.2 0.2], 'alpha', 0.5, ...
               'capacity', [0 0.1 0.3 0.4 0.2], 't0', 5, 'sigma', 0, 'mu', 20);
trials = qelsimulate(design, truth, 3);
fits = qelfit(trials, 'sigma', 0);
file = fullfile(folder, 'fit.png');
message = '';
try
    qelplotfit(fits, trials, file);
catch err
    message = err.message;
end
checked += 1;
if ~isempty(message)
    failures{end + 1} = sprintf('qelplotfit: %s', message);
else
    info = dir(file);
    pixels = reshape(imread(file), [], 3);
    checked += 1;
    if info.bytes < 20000 || size(imread(file), 1) < 2 * 400
        failures{end + 1} = sprintf('qelplotfit: %s holds %d bytes, %d rows of pixels, for two participants.', ...
                                    file, info.bytes, size(imread(file), 1));
    end
    % TTTT masked, TTTT unmasked, TDTD masked.
    fit_colours = uint8([230 159 0; 213 94 0; 204 121 167]);
    for c = 1:3
        checked += 1;
        if sum(all(pixels == fit_colours(c, :), 2)) < 50
            failures{end + 1} = sprintf('qelplotfit: condition %d (colour %s) is not drawn.', c, ...
                                        mat2str(fit_colours(c, :)));
        end
    end
end
checked += 1;
message = error_message_of(@() qelplotfit(fits, trials, file, 'participants', {'C'}), 0);
if isempty(strfind(message, 'no fit of participant C'))
    failures{end + 1} = sprintf('qelplotfit of an unknown participant: "%s".', message);
end
printed = evalc('qelestimates(fits)');
for word = {'A', 'B', 'sigma', '0 fixed', 'converged'}
    checked += 1;
    if isempty(strfind(printed, word{1}))
        failures{end + 1} = sprintf('qelestimates prints no "%s":\n%s', word{1}, printed);
    end
end
% A participant whose fit failed is reported as such and left out.
failed = fits;
failed(2).ok = false;
failed(2).message = 'the fit went nowhere';
for field = {'estimates', 'se', 'free', 'at_bound', 'estimate', 'standard_error'}
    failed(2).(field{1}) = [];
end
printed = evalc('qelestimates(failed)');
for word = {'no fit', 'participant B: the fit went nowhere'}
    checked += 1;
    if isempty(strfind(printed, word{1}))
        failures{end + 1} = sprintf('qelestimates of a failed fit prints no "%s":\n%s', word{1}, printed);
    end
end
checked += 1;
lastwarn('');
message = error_message_of(@() qelplotfit(failed, trials, file), 0);
[warned, ~] = lastwarn();
if ~strcmp(message, '(no error)') || isempty(strfind(warned, 'participant B failed (the fit went nowhere)'))
    failures{end + 1} = sprintf('qelplotfit with a failed fit: error "%s", warning "%s".', message, warned);
end
fail_if_any(failures, checked);
end

function message = draw_headless(draw, file)
% Runs DRAW in an invisible figure and writes it to FILE; '' or the error.
message = '';
if ~any(strcmp(available_graphics_toolkits(), 'gnuplot'))
    message = 'gnuplot is not installed';
    return;
end
saved = [warning('query', 'Octave:gnuplot-graphics'), warning('query', 'print:nogs')];
warning('off', 'Octave:gnuplot-graphics');
warning('off', 'print:nogs');
graphics_toolkit('gnuplot');
handle = figure('visible', 'off', 'position', [100 100 800 560]);
try
    draw();
    print(handle, file, '-dpngcairo', '-r100');
catch err
    message = err.message;
end
close(handle);
warning(saved);
end

function remove_folder(folder)
confirm_recursive_rmdir(false, 'local');
rmdir(folder, 's');
end
