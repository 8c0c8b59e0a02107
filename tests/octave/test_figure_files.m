function test_figure_files
% The figure of a fit as a file: each format opens as that format at the
% size asked for; labels from the data are drawn as written; a display
% type has the same colour whatever the order of the trials and whatever
% else the data hold, or the colour one gives it; bad paths, sizes and
% colours are refused with a message that names them.
failures = {};
checked = 0;
folder = tempname();
mkdir(folder);
cleanup = onCleanup(@() remove_folder(folder));

design.participant = repmat({'s01_neutral ü'}, 100, 1);
design.exposure = kron([20; 50; 100; 50; 20], ones(20, 1));
design.masked = logical(kron([1; 1; 1; 0; 1], ones(20, 1)));
design.display = [repmat({'TTTT'}, 80, 1); repmat({'TDTD'}, 20, 1)];
truth = struct('C', 50, 'w', [0.3 0.3 0.2 0.2], 'alpha', 0.5, ...
               'capacity', [0 0.1 0.3 0.4 0.2], 't0', 5, 'sigma', 0, 'mu', 20);
trials = qelsimulate(design, truth, 3);
fit = qelfit(trials, 'sigma', 0);

% Each format, at the size asked for.
png = fullfile(folder, 'fit.png');
qelplotfit(fit, trials, png, 'width', 6, 'height', 3, 'resolution', 150);
info = imfinfo(png);
checked += 1;
if ~strcmp(info.Format, 'PNG') || info.Width ~= 900 || info.Height ~= 450
    failures{end + 1} = sprintf('PNG of 6 x 3 in at 150 dpi: %s of %d x %d pixels.', info.Format, ...
                                info.Width, info.Height);
end
pdf = fullfile(folder, 'fit.pdf');
qelplotfit(fit, trials, pdf, 'width', 6);
bytes = ascii_of(pdf);
box = regexp(bytes, 'MediaBox\s*\[\s*0\s+0\s+([\d.]+)\s+([\d.]+)', 'tokens', 'once');
checked += 1;
if ~strncmp(bytes, '%PDF-', 5) || isempty(box) || abs(str2double(box{1}) - 432) > 1
    failures{end + 1} = sprintf('PDF 6 in wide: starts "%s", media box %s.', bytes(1:min(8, end)), ...
                                strjoin(box, ' x '));
end
svg = fullfile(folder, 'fit.svg');
qelplotfit(fit, trials, svg, 'width', 8, 'height', 4);
drawing = fileread(svg);
size_pt = regexp(drawing, '<svg[^>]*width="([\d.]+)pt" height="([\d.]+)pt"', 'tokens', 'once');
checked += 1;
if ~strncmp(drawing, '<?xml', 5) || isempty(strfind(drawing, '</svg>')) ...
        || ~isequal(str2double(size_pt(:))', [576 288])
    failures{end + 1} = sprintf('SVG of 8 x 4 in: size %s, not a whole SVG document.', strjoin(size_pt, ' x '));
end
% An XML parser reads it whole, where Python is at hand.
[status, ~] = system('python3 -c "import xml"');
if status == 0
    [status, output] = system(sprintf(['python3 -c "import sys, xml.etree.ElementTree as E; ' ...
                                       'E.parse(sys.argv[1])" "%s"'], svg));
    checked += 1;
    if status ~= 0
        failures{end + 1} = sprintf('The SVG does not parse: %s', output);
    end
end
% The participant's label drawn as written, in the SVG's text.
checked += 1;
if isempty(strfind(drawing, 'Participant s01_neutral ü:'))
    failures{end + 1} = 'The SVG does not hold "Participant s01_neutral ü:" as written.';
end
checked += 1;
if numel(dir(fullfile(folder, '.*partial*'))) > 0
    failures{end + 1} = 'A temporary file was left beside the figures.';
end

% The colour of a display type is fixed by its name: the same with the
% conditions in the opposite order, with other displays beside it, and
% when two types meet on one colour ("TDTD masked" and "TTTT masked" do;
% the later by name takes the next).
par = truth;
one = {{'TTTT', true, [20 50]}, {'TTTT', false, [20 50]}, {'TDTD', true, [20 50]}};
two = {{'TDTD', true, [20 50]}, {'DTDT', true, [20 50]}, {'TTTT', false, [20 50]}, ...
       {'TTTT', true, [20 50]}};
expected = struct('TTTT_1', [230 159 0], 'TTTT_0', [213 94 0], 'TDTD_1', [204 121 167]);
for set = {one, two}
    colours = score_colours(hand_predictions(par, set{1}, 10), {});
    for name = fieldnames(expected)'
        checked += 1;
        got = round(255 * colours.(name{1}));
        if ~isequal(got, expected.(name{1}))
            failures{end + 1} = sprintf('%s drawn in %s, not %s.', name{1}, mat2str(got), ...
                                        mat2str(expected.(name{1})));
        end
    end
end
% Own colours come first; TTTT masked then has its colour to itself.
colours = score_colours(hand_predictions(par, one, 10), {'TTTT unmasked', '#102030'; 'TDTD masked', [1 0 0]});
checked += 1;
if ~isequal(round(255 * colours.TTTT_0), [16 32 48]) || ~isequal(colours.TDTD_1, [1 0 0]) ...
        || ~isequal(round(255 * colours.TTTT_1), [204 121 167])
    failures{end + 1} = sprintf('Own colours: %s, %s, the others %s.', mat2str(colours.TTTT_0), ...
                                mat2str(colours.TDTD_1), mat2str(colours.TTTT_1));
end
own = fullfile(folder, 'own.png');
qelplotfit(fit, trials, own, 'colors', {'TDTD masked', '#102030'});
pixels = reshape(imread(own), [], 3);
checked += 1;
if sum(all(pixels == uint8([16 32 48]), 2)) < 50
    failures{end + 1} = 'qelplotfit with an own colour does not draw it.';
end

% Refusals.
cases = {{''}, 'FILE must name a .png, .pdf or .svg file; it is empty'
         {fullfile(folder, 'fit.jpg')}, 'FILE must end in .png, .pdf or .svg, not "'
         {fullfile(folder, 'fit')}, 'FILE must end in .png, .pdf or .svg'
         {png, 'width', 0}, 'width must be a positive number of inches'
         {png, 'height', [1 2]}, 'height must be a positive number of inches'
         {png, 'resolution', -1}, 'resolution must be a positive number of dots per inch'
         {png, 'colors', {'TTTT', [0 0 1]}}, 'colors: "TTTT" is not a display and mask such as "TDTDTD masked"'
         {png, 'colors', {'TTTT masked', [0 0 2]}}, 'colors: the colour of "TTTT masked" must be an RGB triple in [0, 1] or "#rrggbb"'
         {png, 'colors', [0 0 1]}, 'colors must be a cell array of {type, colour} rows'
         {png, 'size', 3}, 'unknown option "size"; the options are participants, exposures, width, height, resolution and colors'};
for i = 1:size(cases, 1)
    message = error_message_of(@() qelplotfit(fit, trials, cases{i, 1}{:}), 0);
    checked += 1;
    if isempty(strfind(message, ['qelplotfit: ' cases{i, 2}]))
        failures{end + 1} = sprintf('qelplotfit(%s): "%s", expected "%s".', ...
                                    disp_args(cases{i, 1}), message, cases{i, 2});
    end
end
checked += 1;
if exist(fullfile(folder, 'fit.jpg'), 'file') || exist(fullfile(folder, 'fit'), 'file')
    failures{end + 1} = 'A refused path was written.';
end
fail_if_any(failures, checked);
end

function colours = score_colours(pred, own)
% The line colour of each display type in a score panel, by
% display_masked ("TTTT_1").
[handle, restore] = hidden_figure();
handles = qelplotscore(pred, [], [], 'colors', own);
colours = struct();
seen = {};
for p = pred(:)'
    name = sprintf('%s_%d', p.display, p.masked);
    if ~any(strcmp(seen, name))
        seen{end + 1} = name;
    end
end
for i = 1:numel(seen)
    colours.(seen{i}) = get(handles(i), 'color');
end
close(handle);
restore();
end

function [handle, restore] = hidden_figure()
saved = [warning('query', 'Octave:gnuplot-graphics'), warning('query', 'print:nogs')];
warning('off', 'Octave:gnuplot-graphics');
warning('off', 'print:nogs');
graphics_toolkit('gnuplot');
handle = figure('visible', 'off');
restore = @() warning(saved);
end

function text = ascii_of(file)
% The file's bytes, those outside ASCII as spaces (a PDF's streams are
% binary).
fid = fopen(file, 'r');
bytes = fread(fid, Inf, 'uint8=>uint8')';
fclose(fid);
bytes(bytes > 127) = 32;
text = char(bytes);
end

function s = disp_args(args)
s = strjoin(cellfun(@(a) strtrim(disp_of(a)), args, 'UniformOutput', false), ', ');
end

function s = disp_of(a)
if ischar(a)
    s = ['''' a ''''];
else
    s = strtrim(evalc('disp(a)'));
end
end

function remove_folder(folder)
confirm_recursive_rmdir(false, 'local');
rmdir(folder, 's');
end
