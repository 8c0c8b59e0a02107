% WHOLE_REPORT_DEMO  Whole report of six letters under the parallel race model.
%   A display of six letters is shown for an exposure duration tau; every
%   letter is processed at its own rate, starting at an onset that varies
%   from trial to trial (Gaussian, s.d. 10 ms), and letters enter a
%   short-term store of random capacity in the order in which they finish.
%   The observer reports every letter stored, so the score of a trial is
%   the number of letters reported correctly.
%
%   The script prints the distribution of the score, P(score = 0..6), for
%   exposure durations from 0 to 200 ms: P(score = s) is the sum of the
%   whole-report probability QELCOREPWHO over all sets of s letters. It
%   checks that every row adds up to 1 and writes the mean score against
%   the exposure duration to build/whole_report_curve.png, with the
%   distribution of the onset drawn on the time axis.
%
%   The onset of processing is Gaussian with mean 0 ms: on half of the
%   trials processing begins before the display starts, so even a display
%   of 0 ms gives a score above 0. A fit of real data estimates
%   the mean onset t0 instead (QELFIT), usually a few ms after the start.
%
%   Run it in MATLAB or Octave with run('examples/whole_report_demo.m')
%   after building the plug-ins (scripts/build). scripts/demo runs the
%   fitting demonstration, FIT_EXPERIMENT_DEMO, instead.
%
%   See also QELCOREPWHO, FIT_WHOLE_REPORT, FIT_EXPERIMENT_DEMO.

root = fileparts(fileparts(mfilename('fullpath')));
if exist('qelcorepwho', 'file') ~= 3
    addpath(fullfile(root, 'toolbox'));
end

letters = 'AHKMTX';
v = [0.024; 0.020; 0.017; 0.014; 0.012; 0.010];   % processing rates, per ms
p_capacity = [0 0.02 0.10 0.38 0.38 0.10 0.02];    % P(C = 0), ..., P(C = 6)
K = cumsum(p_capacity);                           % K(k+1) = P(C <= k)
K(end) = 1;
sigma_t0 = 10;                                    % onset s.d., ms
durations = [0 10 20 30 50 75 100 150 200];       % exposure durations, ms
n = numel(v);

% All report sets of each size, as zero-based element indices.
report_sets = cell(1, n + 1);
for s = 0:n
    report_sets{s + 1} = nchoosek(0:n-1, s);
end

% P(score = s | tau): the whole-report probability summed over every set
% of s letters.
score_distribution = @(tau) cellfun(@(sets) ...
    sum(arrayfun(@(row) qelcorepwho(tau, v, K, int32(sets(row, :)), sigma_t0), ...
                 1:size(sets, 1))), report_sets);

fprintf('Whole report of %d letters (%s), onset s.d. %g ms\n', n, letters, sigma_t0);
rate_text = '';
for i = 1:n
    rate_text = [rate_text sprintf('  %c %.3f', letters(i), v(i))];
end
fprintf('Rates per ms:    %s\n', rate_text);
fprintf('Capacity P(C=k):  %s  (k = 0..%d, mean %.2f)\n', ...
        sprintf(' %.2f', p_capacity), numel(p_capacity) - 1, (0:numel(p_capacity)-1) * p_capacity');
fprintf('\nDistribution of the score (letters reported correctly)\n');
fprintf('%8s', 'tau/ms');
headers = arrayfun(@(s) sprintf('P(%d)', s), 0:n, 'UniformOutput', false);
fprintf('%8s', headers{:});
fprintf('%8s %12s\n', 'mean', 'sum - 1');

score_table = zeros(numel(durations), n + 1);
for i = 1:numel(durations)
    score_table(i, :) = score_distribution(durations(i));
    deviation = sum(score_table(i, :)) - 1;
    fprintf('%8g', durations(i));
    fprintf('%8.4f', score_table(i, :));
    fprintf('%8.3f %12.1e\n', score_table(i, :) * (0:n)', deviation);
    if ~(abs(deviation) <= 1e-9)
        error('whole_report_demo:sum', 'The score distribution at tau = %g ms adds up to %.15g, not 1.', ...
              durations(i), 1 + deviation);
    end
end
asymptote = min(0:numel(p_capacity)-1, n) * p_capacity';
at_zero = score_table(durations == 0, :) * (0:n)';
fprintf(['\nAt tau = 0 ms the mean score is %.2f letters, not 0: the onset of processing is\n' ...
         'Gaussian with mean 0 ms and s.d. %g ms, so on half of the trials processing begins\n' ...
         'before the display starts and runs for -t0 ms.\n'], at_zero, sigma_t0);
fprintf('As tau grows the mean score approaches E[min(C, %d)] = %.3f.\n', n, asymptote);

% The mean score on a fine grid of exposure durations.
fine = 0:2.5:200;
mean_score = zeros(size(fine));
for i = 1:numel(fine)
    mean_score(i) = score_distribution(fine(i)) * (0:n)';
end

saved_warnings = struct('identifier', {}, 'state', {});
if exist('OCTAVE_VERSION', 'builtin') && ~isguirunning()
    % Without a display the gnuplot toolkit draws off screen; PNG output
    % needs neither its interactive features nor Ghostscript.
    if ~any(strcmp(available_graphics_toolkits(), 'gnuplot'))
        error('whole_report_demo:graphics', 'No graphics toolkit: install gnuplot to draw the figure.');
    end
    for id = {'Octave:gnuplot-graphics', 'print:nogs'}
        saved_warnings(end + 1) = warning('query', id{1});
        warning('off', id{1});
    end
    graphics_toolkit('gnuplot');
end
% The onset's density on the time axis, scaled to a height of 1 letter.
onset_t = -3 * sigma_t0:0.5:3 * sigma_t0;
onset_height = exp(-0.5 * (onset_t / sigma_t0) .^ 2);
figure_handle = figure('visible', 'off', 'position', [100 100 800 520]);
fill([onset_t onset_t(1)], [onset_height 0], [0.8 0.8 0.8], 'edgecolor', [0.5 0.5 0.5]);
hold on;
plot(fine, mean_score, 'b-', 'linewidth', 2);
plot(durations, score_table * (0:n)', 'bo', 'markerfacecolor', 'b');
plot([-3 * sigma_t0 200], [asymptote asymptote], 'k--');
plot([0 0], [0 n], 'k:');
hold off;
xlim([-3 * sigma_t0 200]);
ylim([0 n]);
grid on;
xlabel('Exposure duration, or onset of processing (ms from the start of the display)');
ylabel('Mean number of letters reported');
title(sprintf('Whole report of %d letters, onset of processing: mean 0 ms, s.d. %g ms', n, sigma_t0));
% (one line a call: the gnuplot toolkit takes no multi-line text)
text(-2.8 * sigma_t0, 5.6, sprintf(['At 0 ms, %.2f letters: on half of the trials processing begins ' ...
                                    'before the display starts'], at_zero), 'fontsize', 9);
text(-2.8 * sigma_t0, 5.3, 'Grey: the distribution of the onset of processing', 'fontsize', 9);
legend(sprintf('onset of processing (density, s.d. %g ms)', sigma_t0), ...
       'predicted mean number of letters reported', ...
       'exposure durations of the printed table', ...
       sprintf('capacity limit E[min(C, %d)] = %.2f', n, asymptote), ...
       'start of the display', 'location', 'southeast');

out_dir = fullfile(root, 'build');
if ~exist(out_dir, 'dir')
    mkdir(out_dir);
end
png = fullfile(out_dir, 'whole_report_curve.png');
if exist('OCTAVE_VERSION', 'builtin')
    print(figure_handle, png, '-dpngcairo', '-r100');
else
    print(figure_handle, png, '-dpng', '-r100');
end
close(figure_handle);
for i = 1:numel(saved_warnings)
    warning(saved_warnings(i).state, saved_warnings(i).identifier);
end
fprintf('Figure: %s\n', png);
