function test_lab_trials
% Trials as labs record them, from an Octave session: a lab's export read
% with its own columns, words and frames, its extra columns carried; the
% writer's files read back as the same struct and the same bytes, for read
% and simulated trials and odd participant ids; typed letters scored; and
% the messages the Python package gives for the same inputs.
folder = tempname();
mkdir(folder);
cleanup = onCleanup(@() remove_folder(folder));

% ---- a lab's export -----------------------------------------------------------
lab = fullfile(folder, 'lab.csv');
write_bytes(lab, ['Subject,block,cue,exposure_frames,mask,display,reported,rt' char([13 10]) ...
                  'S1,1,left,3,mask,TD,1,412.50' char([13 10]) 'S1,2,none,5,NoMask,TD,,' char([13 10])]);
trials = qelreadtrials(lab, 'columns', struct('participant', 'Subject', 'condition', 'cue', ...
                                               'exposure', 'exposure_frames', 'masked', 'mask'), ...
                       'masked_words', 'mask', 'unmasked_words', {'nomask'}, ...
                       'exposure_unit', 'frames', 'refresh_rate', 100);
check(isequal(trials.participant, {'S1'; 'S1'}) && isequal(trials.condition, {'left'; 'none'}), 'labels');
check(isequal(trials.exposure, [30; 50]) && isequal(trials.masked, [true; false]), 'frames and mask words');
check(isequal(trials.reported, logical([1 0; 0 0])), 'reported');
check(isequal(trials.extra_names, {'block', 'rt'}) && isequal(trials.extra, {'1', '412.50'; '2', ''}), ...
      'the extra columns, as text');
% The same options as one struct.
options = struct('columns', struct('participant', 'Subject', 'condition', 'cue', 'exposure', ...
                                   'exposure_frames', 'masked', 'mask'), ...
                 'masked_words', 'mask', 'unmasked_words', 'nomask', 'exposure_unit', 'frames', ...
                 'refresh_rate', 100);
check(isequal(qelreadtrials(lab, options), trials), 'options as a struct');
% Texts repeated over trials are cells of one text; their shapes are those
% of cells made one by one, for one trial as for many.
one = fullfile(folder, 'one.csv');
write_bytes(one, ['exposure,display,reported,a,b' char(10) '5,TD,1,x,x' char(10)]);
single = qelreadtrials(one);
check(isequal(single.participant, {'1'}) && isequal(single.display, {'TD'}) && ...
      isequal(single.extra, {'x', 'x'}), 'one trial''s texts');
write_bytes(one, ['participant,exposure,display,reported,a,b' char(10) 'p,5,TD,1,x,y' char(10) ...
                  'q,5,TD,1,y,x' char(10) 'p,5,DT,,y,' char(10)]);
many = qelreadtrials(one);
check(isequal(many.participant, {'p'; 'q'; 'p'}) && isequal(many.display, {'TD'; 'TD'; 'DT'}) && ...
      isequal(many.extra, {'x', 'y'; 'y', 'x'; 'y', ''}), 'texts shared over trials');
many.participant{2} = 'r';
check(isequal(many.participant, {'p'; 'r'; 'p'}), 'a cell changed alone');
delete(one);

% ---- written trials read back byte for byte ----------------------------------
odd = fullfile(folder, 'odd.csv');
odd_text = ['participant,condition,exposure,masked,display,reported,rt,note' char(10) ...
            '007,cue,10,1,TDT.,1 3,0.1,' char(10) ...
            '7,cue,0.1,0,TDT.,,2e-05,"say ""hi"", twice"' char(10) ...
            '" A",no cue,1e+100,1,TDT.,3,x,"' char(9) 'Tab"' char(10) ...
            'Zo' char([195 171]) ',"a,b",33.333333333333336,0,TDT.,1,,"""quoted"""' char(10)];
write_bytes(odd, odd_text);
read = qelreadtrials(odd);
check(isequal(read.participant, {'007'; '7'; ' A'; ['Zo' char([195 171])]}), 'ids as their exact text');
copy = fullfile(folder, 'copy.csv');
qelwritetrials(read, copy);
check(strcmp(read_bytes(copy), odd_text), 'the written file is the file read');
qelwritetrials(trials, copy);
check(isequal(qelreadtrials(copy), trials), 'a lab file written in the model''s columns reads back');
first = read_bytes(copy);
qelwritetrials(qelreadtrials(copy), copy);
check(strcmp(read_bytes(copy), first), 'the written form is a fixed point');
design = struct('exposure', repmat([20; 80], 5, 1), 'display', {repmat({'TTDD'}, 10, 1)}, ...
                'extra_names', {{'block'}}, 'extra', {num2cell(num2str((1:10)'), 2)});
simulated = qelsimulate(design, struct('C', 60, 'w', [0.25 0.25 0.25 0.25], 'capacity', [0 0 0.5 0.5 0]), 7);
check(isequal(simulated.extra, design.extra), ...
      'simulated trials carry the design''s extra columns');
qelwritetrials(simulated, copy);
check(isequal(qelreadtrials(copy), simulated), 'simulated trials read back');
listing = dir(folder);
check(isequal(sort({listing(~[listing.isdir]).name}), {'copy.csv', 'lab.csv', 'odd.csv'}), ...
      'no temporary file is left beside them');

% ---- typed letters --------------------------------------------------------------
scores = qelscoretyped({'KXBRMF'; 'KXBRMF'}, {'RBRBRB'; 'RBRBRB'}, {'kbm'; 'KZXKB'}, 'target_code', 'R');
check(isequal(scores.display, {'TDTDTD'; 'TDTDTD'}), 'scored displays');
check(isequal(scores.reported, logical([1 0 1 0 1 0; 1 0 1 0 0 0])), 'scored reports');
check(isequal([scores.intrusions scores.distractor_reports scores.repeats], [0 0 0; 1 1 1]), 'what was set aside');
% Letters beyond ASCII (Octave holds their UTF-8 bytes) are one position
% each: A with diaeresis, and Greek alpha, beta, gamma under a code of kappa.
umlaut = char([195 132]);
alpha = char([206 177]); beta = char([206 178]); gamma = char([206 179]); kappa = char([206 186]);
scores = qelscoretyped({[umlaut 'BCD']}, {'1 3'}, {'c'});
check(isequal(scores.display, {'TDTD'}) && isequal(scores.reported, logical([0 0 1 0])), 'a two-byte letter');
scores = qelscoretyped({[alpha beta gamma]}, {[kappa 'M' kappa]}, {[gamma beta]}, 'target_code', kappa);
check(isequal(scores.reported, logical([0 0 1])) && scores.distractor_reports == 1, 'Greek letters and code');

% ---- the messages both hosts give ------------------------------------------------
near = fullfile(folder, 'near.csv');
write_bytes(near, ['subject,exposure,display,reported' char(10) '1,5,T,1' char(10)]);
cases = {
    @() qelreadtrials(near), [near ':1:1: column "subject" looks like "participant", which the header lacks; ' ...
                              'rename it "participant", or name it as the participant column in the reader''s options']
    @() qelreadtrials(lab, 'exposure_unit', 'frames'), ...
        'refresh_rate must be a positive number of frames per second (Hz) when the exposure is in frames'
    @() qelreadtrials(lab, 'refresh_rate', 60), ...
        'refresh_rate is given, but the exposure is in ms; set exposure_unit to "frames"'
    @() qelreadtrials(lab, 'exposure_unit', 's'), 'exposure_unit "s" must be "ms" or "frames"'
    @() qelreadtrials(lab, 'masked_words', '1', 'unmasked_words', '1'), ...
        'the word "1" is among both the masked and the unmasked words'
    @() qelreadtrials(lab, 'columns', struct('subject', 'id')), ...
        'columns: "subject" is not a column of the model''s; they are participant, condition, exposure, masked, display, reported'
    @() qelwritetrials(setfield(trials, 'extra_names', {'Display', 'rt'}), copy), ...
        'trials: extra column "Display" has the name of a column of the model''s'
    @() qelscoretyped({'ABC'; 'ABA'}, {'RRB'; 'RRR'}, {'A'; 'a'}, 'target_code', 'R'), ...
        'trial 2: typed "a": ''a'' is shown at positions 1 and 3 (targets); which of them was reported cannot be told'
    @() qelscoretyped({[alpha beta alpha]}, {'1 3'}, {alpha}), ...
        ['trial 1: typed "' alpha '": ''' alpha ''' is shown at positions 1 and 3 (targets); which of them was ' ...
         'reported cannot be told']
    @() qelscoretyped({'AB'}, {'1'}, {['A' char(206)]}), ...
        'trial 1: typed "A\xCE": byte 2 (0xCE) is not UTF-8 text; letters are given as UTF-8 text'
};
for i = 1:rows(cases)
    try
        cases{i, 1}();
        message = '(no error)';
    catch err
        message = regexprep(err.message, '^qel[a-z]+: ', '');
    end
    check(strcmp(message, cases{i, 2}), 'the message\n  %s\nshould be\n  %s', message, cases{i, 2});
end
end

function remove_folder(folder)
confirm_recursive_rmdir(false, 'local');
rmdir(folder, 's');
end

function write_bytes(file, text)
fid = fopen(file, 'w');
fwrite(fid, text, 'char');
fclose(fid);
end

function text = read_bytes(file)
fid = fopen(file, 'r');
text = fread(fid, Inf, 'char=>char')';
fclose(fid);
end

function check(ok, varargin)
if ~ok
    error(varargin{:});
end
end
